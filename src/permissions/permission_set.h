// Which commands the page may run and which files the file service may touch.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tsl {

// Pages of this origin are local; every other page is remote.
inline constexpr const char* kApplicationOrigin = "tessolane://localhost";

class PermissionSet {
 public:
  virtual ~PermissionSet() = default;

  // Empty when granted; otherwise "Command <key> not allowed by ACL".
  virtual std::optional<std::string> authorize_command(const std::string& key,
                                                       const std::string& window_label,
                                                       const std::string& webview_label,
                                                       const std::string& origin) const = 0;
  // Empty when allowed; otherwise "forbidden path: <path>". `path` is absolute.
  virtual std::optional<std::string> check_file_scope(const std::filesystem::path& path) const = 0;
  // Admits exactly this path for the rest of the run.
  virtual void allow_picked_file(const std::filesystem::path& path) = 0;
};

// The compiled-in set; $APPDATA stands for `app_data_dir`.
std::shared_ptr<PermissionSet> make_permission_set(const std::filesystem::path& app_data_dir);

}  // namespace tsl
