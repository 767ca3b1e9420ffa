/*
 * Answers whether a command may run and whether a file may be touched. Commands are looked up by
 * key in the compiled-in tables and tested grant by grant against the window, web view and origin;
 * files go to a `FileAccessScope` over the application data directory. Both checks return an empty
 * optional for yes and the refusal text for no, so a truthy result means refused.
 */
#include "permissions/permission_set.h"

#include "permissions/file_scope.h"
#include "permissions/glob.h"
#include "permissions/grant_table.h"

namespace tsl {

namespace {

bool grant_matches(const CommandGrant& grant, const std::string& window_label,
                   const std::string& webview_label, const std::string& origin) {
  bool local = origin == kApplicationOrigin;
  // A grant serves either local or remote pages, not both.
  if (grant.context.local != local) return false;
  if (!local && !label_matches(grant.context.url_pattern, origin)) return false;
  // One matching label, window or web view, is enough. A grant with both lists empty admits
  // nothing.
  for (const auto& pattern : grant.window_patterns)
    if (label_matches(pattern, window_label)) return true;
  for (const auto& pattern : grant.webview_patterns)
    if (label_matches(pattern, webview_label)) return true;
  return false;
}

bool any_grant_matches(const GrantTable& table, const std::string& key,
                       const std::string& window_label, const std::string& webview_label,
                       const std::string& origin) {
  auto it = table.find(key);
  // An unknown key matches no grant, so in the allowed table it means refusal.
  if (it == table.end()) return false;
  for (const auto& grant : it->second)
    if (grant_matches(grant, window_label, webview_label, origin)) return true;
  return false;
}

class CompiledPermissionSet : public PermissionSet {
 public:
  // The empty second list means no deny patterns: data directory files and picked files are all
  // that is admitted.
  explicit CompiledPermissionSet(const std::filesystem::path& app_data)
      : scope_(app_data_patterns(), {}, app_data) {}

  std::optional<std::string> authorize_command(const std::string& key,
                                               const std::string& window_label,
                                               const std::string& webview_label,
                                               const std::string& origin) const override {
    // A denial outranks any grant. `plugin:os|arch` from window "main" on the application origin
    // finds no denial and is granted; from another window, with a web view label no grant lists,
    // it is refused.
    bool denied = any_grant_matches(denied_commands(), key, window_label, webview_label, origin);
    if (!denied && any_grant_matches(allowed_commands(), key, window_label, webview_label, origin))
      return std::nullopt;
    return "Command " + key + " not allowed by ACL";
  }

  std::optional<std::string> check_file_scope(const std::filesystem::path& path) const override {
    if (scope_.is_allowed(path)) return std::nullopt;
    return "forbidden path: " + path.string();
  }

  // Silent when the path is relative or cannot be resolved; a later check then still refuses it.
  void allow_picked_file(const std::filesystem::path& path) override { scope_.allow_path(path); }

 private:
  FileAccessScope scope_;
};

}  // namespace

std::shared_ptr<PermissionSet> make_permission_set(const std::filesystem::path& app_data_dir) {
  return std::make_shared<CompiledPermissionSet>(app_data_dir);
}

}  // namespace tsl
