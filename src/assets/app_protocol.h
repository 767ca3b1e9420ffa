// The application protocol: how a request under the application origin is
// answered from the asset table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"
#include "core/types.h"

namespace tsl {

// The origin of the page; every request under it is answered from the table.
inline constexpr std::string_view kAppScheme = "tessolane";
inline constexpr std::string_view kAppOrigin = "tessolane://localhost";

struct AssetHit {
  std::string key;  // the entry finally served
  std::string content_type;
  Bytes body;
};

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
};

// The file for a URL path, with the fallbacks that let the page's own routes
// reload: path, path + ".html", path + "/index.html", then the page shell.
std::optional<AssetHit> lookup_asset(const AssetTable& table, std::string_view path);

// Answers one request URL (the full URL, query and fragment included).
AssetResponse serve_app_asset(const AssetTable& table, std::string_view url);

// True when the URL is the application origin or a page under it.
bool is_app_url(std::string_view url);

// The steps of a lookup, exposed for the protocol's own tests.
// One trailing "/" dropped, percent-decoded, one leading "/" dropped; the
// empty path is "index.html".
std::string requested_asset_path(std::string_view path);
// "%XX" becomes that byte; stray "%" and "+" stay; invalid UTF-8 becomes U+FFFD.
std::string percent_decode_lossy(std::string_view text);
// "/" + the segments split at "/" and "\", without empty and "." segments.
std::string asset_key(std::string_view path);

}  // namespace tsl
