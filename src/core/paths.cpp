/*
 * Picks the data and runtime folders from the environment, with a fallback when a variable is
 * unset, empty or not an absolute path. The data path is just computed, not created, while the
 * runtime fallback is created and checked before it is returned.
 */
#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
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
  // The temporary folder is shared: anyone may have made this name first.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create runtime folder " + dir.string());
  struct stat st {};
  // lstat does not follow links, so a symbolic link under this name is refused even if it leads to
  // a folder of ours.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    throw std::runtime_error("runtime folder is not ours: " + dir.string());
  // A folder left from before with mode 0755 is narrowed to 0700 here, after its owner is known.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    throw std::runtime_error("cannot restrict runtime folder " + dir.string());
  return dir;
}

}  // namespace tsl
