/*
 * Decides which absolute paths are inside the file scope. A path is first resolved to its judged
 * form, then tested against the deny patterns, the allow patterns and last the picked files. Picks
 * are stored in the same judged form, so both sides of each comparison have their links followed.
 * Only the set of picks changes after construction, and a mutex guards it.
 */
#include "permissions/file_scope.h"

#include <system_error>

#include "permissions/glob.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppDataVar = "$APPDATA";

}  // namespace

namespace {

constexpr int kMaxLinks = 40;  // as the system counts before it gives up

// Walks the path as the system resolves it, following every link on the
// way, a dangling one too; what does not exist yet is appended as named, so
// a new file is judged where it would really be written.
std::optional<fs::path> resolve_walk(const fs::path& path, int& links) {
  fs::path current = path.root_path();
  bool missing = false;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Links before this point are already followed, so this is the real parent: if `/a/l` points
      // to `/b/c`, then `/a/l/..` is `/b`. The parent of the root is the root.
      current = current.parent_path();
      continue;
    }
    fs::path next = current / part;
    if (missing) {
      current = std::move(next);
      continue;
    }
    std::error_code ec;
    fs::file_status status = fs::symlink_status(next, ec);
    if (ec || !fs::exists(status)) {
      missing = true;
      current = std::move(next);
      continue;
    }
    if (!fs::is_symlink(status)) {
      current = std::move(next);
      continue;
    }
    // The count is shared by all the recursive calls, so a link that points to itself ends at the
    // 41st step instead of recursing forever.
    if (++links > kMaxLinks) return std::nullopt;
    fs::path target = fs::read_symlink(next, ec);
    if (ec) return std::nullopt;
    // A relative target starts from the directory that holds the link: `/a/l` pointing to `../b`
    // is walked as `/a/../b` and gives `/b`.
    auto resolved = resolve_walk(target.is_absolute() ? target : current / target, links);
    if (!resolved) return std::nullopt;
    current = std::move(*resolved);
  }
  return current;
}

}  // namespace

std::optional<fs::path> judged_form(const fs::path& path) {
  int links = 0;
  return resolve_walk(path, links);
}

std::vector<std::string> app_data_patterns() {
  return {"$APPDATA/**", "$APPDATA/*", "$APPDATA/", "$APPDATA"};
}

FileAccessScope::FileAccessScope(std::vector<std::string> allow, std::vector<std::string> deny,
                                 fs::path app_data_dir)
    : allow_(std::move(allow)), deny_(std::move(deny)), app_data_dir_(std::move(app_data_dir)) {}

// Turns one pattern into the globs to try: itself without the variable, otherwise one or two with
// the directory filled in.
std::vector<std::string> FileAccessScope::expand(const std::string& pattern) const {
  if (!pattern.starts_with(kAppDataVar)) return {pattern};
  if (app_data_dir_.empty() || !app_data_dir_.is_absolute()) return {};  // skipped
  std::string rest = pattern.substr(kAppDataVar.size());
  // Escaped, so a directory name holding `*` or `[` is matched literally; only the rest acts as a
  // glob.
  std::vector<std::string> out{escape_glob(app_data_dir_.string()) + rest};
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(app_data_dir_, ec);
  // Judged paths have their links followed, so a data directory reached through a link would not
  // match under its configured name alone.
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
  // Deny comes first, so a picked file that a deny pattern covers stays refused.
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
  // The target is fixed at this moment: if a link on the way is later pointed elsewhere, the new
  // target is not admitted by this pick.
  picked_.insert(*judged);
}

}  // namespace tsl
