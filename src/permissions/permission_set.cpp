#include "permissions/permission_set.h"

namespace tsl {

namespace {

class CompiledPermissionSet : public PermissionSet {
 public:
  explicit CompiledPermissionSet(std::filesystem::path app_data) : app_data_(std::move(app_data)) {}

  std::optional<std::string> authorize_command(const std::string& key, const std::string&,
                                               const std::string&,
                                               const std::string&) const override {
    return "Command " + key + " not allowed by ACL";
  }
  std::optional<std::string> check_file_scope(const std::filesystem::path& path) const override {
    return "forbidden path: " + path.string();
  }
  void allow_picked_file(const std::filesystem::path&) override {}

 private:
  std::filesystem::path app_data_;
};

}  // namespace

std::shared_ptr<PermissionSet> make_permission_set(const std::filesystem::path& app_data_dir) {
  return std::make_shared<CompiledPermissionSet>(app_data_dir);
}

}  // namespace tsl
