// The values a build compiles in (CMake cache variables, CMakeLists.txt).
// Each executable hands its own to the process entry from a generated header
// beside src/main.cpp, so a test build of the application differs from the
// shipped one in that one translation unit only.
#pragma once

#include <string_view>

namespace tsl {

struct BuildSettings {
  std::string_view version;
  std::string_view update_host;     // host[:port] of the update endpoint
  std::string_view updater_pubkey;  // Base64 of a minisign public-key file
  // PEM authorities that updates may be fetched under besides the system's:
  // a test build's loopback server; empty in shipped builds.
  std::string_view updater_trusted_authorities;
  std::string_view authors;
};

}  // namespace tsl
