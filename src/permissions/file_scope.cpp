#include "permissions/file_scope.h"

#include <system_error>

#include "permissions/glob.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppDataVar = "$APPDATA";

}  // namespace

std::optional<fs::path> judged_form(const fs::path& path) {
  std::error_code ec;
  fs::file_status link_status = fs::symlink_status(path, ec);
  if (!ec && fs::is_symlink(link_status)) {
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::nullopt;
    if (target.is_relative()) target = path.parent_path() / target;
    fs::path judged = fs::weakly_canonical(target, ec);
    if (ec) return std::nullopt;
    return judged;
  }
  // weakly_canonical resolves the existing part (the whole path when it
  // exists), so a missing file under a linked folder is judged where it
  // would really be written.
  fs::path judged = fs::weakly_canonical(path, ec);
  if (ec) return path.lexically_normal();
  return judged;
}

std::vector<std::string> app_data_patterns() {
  return {"$APPDATA/**", "$APPDATA/*", "$APPDATA/", "$APPDATA"};
}

FileAccessScope::FileAccessScope(std::vector<std::string> allow, std::vector<std::string> deny,
                                 fs::path app_data_dir)
    : allow_(std::move(allow)), deny_(std::move(deny)), app_data_dir_(std::move(app_data_dir)) {}

std::vector<std::string> FileAccessScope::expand(const std::string& pattern) const {
  if (!pattern.starts_with(kAppDataVar)) return {pattern};
  if (app_data_dir_.empty() || !app_data_dir_.is_absolute()) return {};  // skipped
  std::string rest = pattern.substr(kAppDataVar.size());
  std::vector<std::string> out{escape_glob(app_data_dir_.string()) + rest};
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(app_data_dir_, ec);
  if (!ec && canonical != app_data_dir_) out.push_back(escape_glob(canonical.string()) + rest);
  return out;
}

bool FileAccessScope::any_matches(const std::vector<std::string>& patterns,
                                  const std::string& judged) const {
  for (const auto& pattern : patterns)
    for (const auto& expanded : expand(pattern))
      if (path_matches(expanded, judged)) return true;
  return false;
}

bool FileAccessScope::is_allowed(const fs::path& path) const {
  if (!path.is_absolute()) return false;
  std::optional<fs::path> judged = judged_form(path);
  if (!judged) return false;
  const std::string text = judged->string();
  if (any_matches(deny_, text)) return false;
  if (any_matches(allow_, text)) return true;
  std::lock_guard lock(picked_mutex_);
  return picked_.contains(*judged);
}

void FileAccessScope::allow_path(const fs::path& path) {
  if (!path.is_absolute()) return;
  std::optional<fs::path> judged = judged_form(path);
  if (!judged) return;
  std::lock_guard lock(picked_mutex_);
  picked_.insert(*judged);
}

}  // namespace tsl
