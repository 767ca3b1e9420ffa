/*
 * Turns an update endpoint's JSON answer into a Release for one platform. Version and date are
 * parsed into their own types, while the signature stays text for a later decoder. Parser errors
 * are rethrown as ReleaseError, naming the field at fault.
 */
#include "updater/release.h"

#include "updater/endpoint_url.h"

namespace tsl::updater {

namespace {

// An absent key and an explicit null both give nullopt, while another type is an error. An empty
// string counts as present.
std::optional<std::string> optional_text(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw ReleaseError(std::string("invalid type for `") + key + "`: " + it->type_name() + ", expected a string");
  return it->get<std::string>();
}

std::string required_text(const Json& obj, const char* key) {
  auto v = optional_text(obj, key);
  if (!v) throw ReleaseError(std::string("missing field `") + key + "`");
  return *v;
}

// Parses only to validate; the text is returned unchanged. std::invalid_argument is not a
// std::runtime_error, so without the conversion it would slip past the handler in check_for_update
// that moves on to the next endpoint.
std::string checked_url(const std::string& url) {
  try {
    parse_url(url);
  } catch (const std::invalid_argument& e) {
    throw ReleaseError(std::string("invalid value for `url`: ") + e.what());
  }
  return url;
}

}  // namespace

Release decode_release(const Json& json, const std::string& platform_key) {
  if (!json.is_object()) throw ReleaseError(std::string("invalid type: ") + json.type_name() + ", expected an object");
  Release r;

  std::string version = required_text(json, "version");
  try {
    r.version = parse_semver(version);
  } catch (const std::invalid_argument& e) {
    throw ReleaseError("invalid value for `version`: " + std::string(e.what()));
  }
  r.notes = optional_text(json, "notes");
  if (auto date = optional_text(json, "pub_date")) {
    try {
      r.pub_date = parse_rfc3339(*date);
    } catch (const std::invalid_argument& e) {
      throw ReleaseError("invalid value for `pub_date`: " + std::string(e.what()));
    }
  }

  auto platforms = json.find("platforms");
  // The top-level url and signature are read only when `platforms` is absent or null. An empty
  // `platforms` object does not fall back to them and ends in the not-found error.
  if (platforms == json.end() || platforms->is_null()) {
    auto url = optional_text(json, "url");
    if (!url) throw ReleaseError("the `url` field was not set on the updater response");
    auto signature = optional_text(json, "signature");
    if (!signature) throw ReleaseError("the `signature` field was not set on the updater response");
    r.url = checked_url(*url);
    r.signature = *signature;
    return r;
  }

  if (!platforms->is_object())
    throw ReleaseError(std::string("invalid type for `platforms`: ") + platforms->type_name() + ", expected a map");
  bool found = false;
  // Entries for other platforms must also be objects with both texts, so one malformed entry
  // rejects the whole description. Only the chosen entry has its address parsed.
  for (auto& [key, entry] : platforms->items()) {
    if (!entry.is_object())
      throw ReleaseError("invalid type for platform `" + key + "`: " + entry.type_name() + ", expected an object");
    std::string url = required_text(entry, "url");
    std::string signature = required_text(entry, "signature");
    if (key == platform_key) {
      r.url = checked_url(url);
      r.signature = signature;
      found = true;
    }
  }
  if (found) return r;
  throw ReleaseError("the platform `" + platform_key + "` was not found on the response `platforms` object");
}

}  // namespace tsl::updater
