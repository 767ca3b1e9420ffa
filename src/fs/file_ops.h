// Plain file operations on absolute paths. They report the step that failed
// and the errno, so the file service can word its texts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/types.h"

namespace tsl {

struct FileFailure {
  enum class Step { Open, Read, Write, Metadata, Remove, CreateDir };
  Step step;
  int error;  // errno
};

// "<message> (os error <n>)", the way the platform words an errno.
std::string system_error_text(int error);

// Recursive: every missing ancestor is made and an existing folder is fine.
// Otherwise one folder, failing when it exists or its parent is missing.
std::optional<FileFailure> make_directory(const std::filesystem::path& path, bool recursive,
                                          mode_t mode = 0777);

std::optional<FileFailure> read_whole_file(const std::filesystem::path& path, Bytes& out);

struct WriteOptions {
  bool create = true;       // make the file when missing
  bool create_new = false;  // fail when it exists
  bool append = false;      // else the content is replaced
  mode_t mode = 0666;       // for a file that is made (before the umask)
};

// Appends and create-new writes go straight to the file. Replacing writes go
// through replace_file_atomically. The parent folder must exist.
std::optional<FileFailure> write_file(const std::filesystem::path& path, std::string_view data,
                                      const WriteOptions& options);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`: a crash leaves the old or the new content, never a
// part. An existing file keeps its permission bits; a link is written
// through. `must_exist` refuses to make the file.
std::optional<FileFailure> replace_file_atomically(const std::filesystem::path& path,
                                                   std::string_view data, bool must_exist = false,
                                                   mode_t new_mode = 0666);

// True for a name that replace_file_atomically gives its temporary files:
// ".<target>.<pid>.<n>.<16 hex digits>.tmp". The process id is put in `pid`.
bool is_temporary_name(std::string_view name, pid_t* pid = nullptr);

// Removes, anywhere below `folder` (links are not followed), the temporary
// files that writers killed before their rename left behind. Files of a live
// process are kept: an ending instance may still be saving. Answers how many
// went; failures are skipped.
std::size_t remove_leftover_temporaries(const std::filesystem::path& folder);

// A link's own metadata decides: files and links are unlinked, a folder is
// removed with its content when `recursive`, else only when empty.
std::optional<FileFailure> remove_path(const std::filesystem::path& path, bool recursive);

}  // namespace tsl
