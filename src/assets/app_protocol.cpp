/*
 * Answers requests under the application origin from the asset table. serve_app_asset cuts the
 * query and fragment off the URL, takes the path and asks lookup_asset, which normalises it and
 * tries several keys in turn. The outcome is a 200 with the file or a 500 with a short text.
 */
#include "assets/app_protocol.h"

#include "assets/content_type.h"
#include "url/percent_encode.h"

namespace tsl {

std::string percent_decode_lossy(std::string_view text) {
  return to_valid_utf8(percent_decode(text));
}

std::string requested_asset_path(std::string_view path) {
  // Cut before decoding, so a trailing "%2F" is kept as part of the path.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The last segment ends at size, which sets start to size + 1 and stops the loop: "a//./b" gives
  // "/a/b".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::optional<AssetHit> lookup_asset(const AssetTable& table, std::string_view path) {
  std::string requested = requested_asset_path(path);
  // A request for "/settings" tries "/settings", "/settings.html", "/settings/index.html" and at
  // last "/index.html".
  const std::string candidates[] = {asset_key(requested), asset_key(requested + ".html"),
                                    asset_key(requested + "/index.html"), "/index.html"};
  for (const auto& key : candidates) {
    auto bytes = table.get(key);
    if (!bytes) continue;
    std::string type = asset_content_type(*bytes, requested);
    return AssetHit{key, std::move(type), std::move(*bytes)};
  }
  return std::nullopt;
}

AssetResponse serve_app_asset(const AssetTable& table, std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  // A URL outside the origin gets an empty path and is therefore looked up as "index.html".
  std::string_view path = url.starts_with(kAppOrigin) ? url.substr(kAppOrigin.size()) : "";

  AssetResponse response;
  if (auto hit = lookup_asset(table, path)) {
    response.status = 200;
    response.content_type = std::move(hit->content_type);
    response.body = std::move(hit->body);
  } else {
    response.status = 500;
    response.content_type = "text/plain";
    std::string text = "asset not found: " + requested_asset_path(path);
    response.body.assign(text.begin(), text.end());
  }
  response.headers = {{"Content-Type", response.content_type},
                      {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
  return response;
}

bool is_app_url(std::string_view url) {
  if (!url.starts_with(kAppOrigin)) return false;
  std::string_view rest = url.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace tsl
