#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tsl {

namespace {
constexpr const char* kIdentifier = "tessolane-screenwriting";

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}
}  // namespace

std::filesystem::path app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base = (xdg && *xdg && xdg[0] == '/')
                                   ? std::filesystem::path(xdg)
                                   : home_dir() / ".local" / "share";
  return base / kIdentifier;
}

std::filesystem::path runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg && xdg[0] == '/') return xdg;
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(kIdentifier) + "-" + std::to_string(getuid()));
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

}  // namespace tsl
