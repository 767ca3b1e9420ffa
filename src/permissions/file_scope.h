// The file service's path scope: compiled glob patterns over the application
// data directory plus the files the user picked during this run.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tsl {

// The form of `path` that the scope judges: every link on the way followed,
// dangling ones too, and what does not exist yet appended as named. None
// when a link cannot be read or links loop.
std::optional<std::filesystem::path> judged_form(const std::filesystem::path& path);

class FileAccessScope {
 public:
  // Patterns may hold `$APPDATA`, which stands for `app_data_dir`.
  FileAccessScope(std::vector<std::string> allow, std::vector<std::string> deny,
                  std::filesystem::path app_data_dir);

  // `path` must be absolute; anything else is refused.
  bool is_allowed(const std::filesystem::path& path) const;
  // Admits exactly this file (in its judged form) for the rest of the run.
  void allow_path(const std::filesystem::path& path);

 private:
  std::vector<std::string> expand(const std::string& pattern) const;
  bool any_matches(const std::vector<std::string>& patterns, const std::string& judged) const;

  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
  std::filesystem::path app_data_dir_;
  mutable std::mutex picked_mutex_;
  std::set<std::filesystem::path> picked_;
};

// The four patterns that admit the application data directory and
// everything beneath it.
std::vector<std::string> app_data_patterns();

}  // namespace tsl
