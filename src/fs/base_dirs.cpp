/*
 * Maps base-directory codes to folders on a Linux desktop. A caller tests a raw number for range,
 * casts it to the enum and then asks for the path. User folders come from GLib's XDG lookup and
 * the application's own from the core path helpers. An empty result means there is no such folder,
 * so it must be checked before anything is joined to it.
 */
#include "fs/base_dirs.h"

#include <glib.h>

#include "core/paths.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

// Null and "" both become nullopt, because joining a name to an empty base would give a relative
// path. GLib owns the string, so it is copied and not freed.
std::optional<fs::path> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (!dir || !*dir) return std::nullopt;
  return fs::path(dir);
}

// The XDG data home, read the same way as the application data directory so
// the two always agree.
fs::path data_home() { return app_data_dir().parent_path(); }

std::optional<fs::path> executable_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

// The bounds are the first and last enumerators, which have no gaps between them; a new code needs
// the upper bound raised too. Taking a long long lets a huge number be refused before it is
// narrowed.
bool is_base_directory_code(long long code) { return code >= 1 && code <= 23; }

std::optional<fs::path> base_directory_path(BaseDirectory dir) {
  switch (dir) {
    case BaseDirectory::Audio: return special(G_USER_DIRECTORY_MUSIC);
    case BaseDirectory::Cache: return fs::path(g_get_user_cache_dir());
    case BaseDirectory::Config: return fs::path(g_get_user_config_dir());
    case BaseDirectory::Data:
    case BaseDirectory::LocalData: return data_home();
    case BaseDirectory::Document: return special(G_USER_DIRECTORY_DOCUMENTS);
    case BaseDirectory::Download: return special(G_USER_DIRECTORY_DOWNLOAD);
    case BaseDirectory::Picture: return special(G_USER_DIRECTORY_PICTURES);
    case BaseDirectory::Public: return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case BaseDirectory::Video: return special(G_USER_DIRECTORY_VIDEOS);
    case BaseDirectory::Resource: return executable_folder();
    case BaseDirectory::Temp: return fs::temp_directory_path();
    // Linux keeps no roaming/local split: the application's codes all share
    // the one data folder, as 13 and 14 must.
    case BaseDirectory::AppConfig:
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
    case BaseDirectory::AppCache: return app_data_dir();
    case BaseDirectory::AppLog: return app_data_dir() / "logs";
    case BaseDirectory::Desktop: return special(G_USER_DIRECTORY_DESKTOP);
    case BaseDirectory::Executable: return fs::path(g_get_home_dir()) / ".local" / "bin";
    case BaseDirectory::Font: return data_home() / "fonts";
    case BaseDirectory::Home: return fs::path(g_get_home_dir());
    case BaseDirectory::Runtime:
      // A thrown failure becomes the same empty result as an unset user folder.
      try {
        return runtime_dir();
      } catch (const std::exception&) {
        return std::nullopt;
      }
    case BaseDirectory::Template: return special(G_USER_DIRECTORY_TEMPLATES);
  }
  return std::nullopt;
}

}  // namespace tsl
