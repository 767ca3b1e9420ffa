// The release description that an update endpoint answers.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/types.h"
#include "updater/rfc3339.h"
#include "updater/semver.h"

namespace tsl::updater {

struct Release {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::string url;        // package address for the platform key
  std::string signature;  // Base64 of the minisign signature file
};

// A release description that does not decode; what() is the page's text.
class ReleaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes the description and picks the package for platform_key (from
// `platforms` when present, else the top-level url and signature).
Release decode_release(const Json& json, const std::string& platform_key);

}  // namespace tsl::updater
