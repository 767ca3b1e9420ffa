/*
 * Creates, reads, writes and removes files with POSIX calls, and clears up after interrupted
 * writers. An empty optional means success; a filled one holds the failed step and its errno.
 * Replacing writes go to a temporary file that is renamed over the target, while appends,
 * create-new writes and writes to devices or pipes go straight to the path. The temporary name
 * carries the writer's process id, which the later cleanup reads back to tell abandoned files from
 * those still in use.
 */
#include "fs/file_ops.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>

namespace tsl {

namespace fs = std::filesystem;

namespace {

FileFailure fail(FileFailure::Step step, int error) { return FileFailure{step, error}; }

// Answers 0 or the errno. A write may take only part of the data, so the loop moves on by what was
// taken: of 10 bytes with 4 accepted, the next call offers the last 6.
int write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A name no other writer picks: the target's name (shortened so the result
// stays a legal name), the process id and random bits.
std::string temporary_name(const std::string& target_name) {
  // The counter is shared by all threads, while each thread has its own generator and so needs no
  // lock for it.
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      (static_cast<std::uint64_t>(::getpid()) << 32)};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%d.%u.%016llx.tmp", static_cast<int>(::getpid()),
                counter.fetch_add(1), static_cast<unsigned long long>(random()));
  // For "notes.json" and process 4321 the first name is ".notes.json.4321.0.<16 hex digits>.tmp".
  // is_temporary_name parses this layout, so the two must change together.
  return "." + target_name.substr(0, 120) + suffix;
}

// Where a write to `path` really lands: the target of a link, else the path.
fs::path write_target(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (!ec) return real;
  // A dangling link: writing makes the file it names.
  fs::path link = fs::read_symlink(path, ec);
  if (ec) return path;
  // A relative link is read from the folder that holds it: /a/cur pointing to "v2/x" lands on
  // /a/v2/x.
  return link.is_absolute() ? link : path.parent_path() / link;
}

std::optional<FileFailure> write_directly(const fs::path& path, std::string_view data,
                                          const WriteOptions& options) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  if (options.create_new)
    flags |= O_CREAT | O_EXCL;
  else if (options.create)
    flags |= O_CREAT;
  flags |= options.append ? O_APPEND : O_TRUNC;
  int fd = ::open(path.c_str(), flags, options.mode);
  if (fd < 0) return fail(FileFailure::Step::Open, errno);
  int err = write_all(fd, data);
  // A close can report a late write error, but it must not hide an earlier one. EINTR is ignored
  // because Linux has released the descriptor by then.
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err) return fail(FileFailure::Step::Write, err);
  return std::nullopt;
}

}  // namespace

std::string system_error_text(int error) {
  return std::generic_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// Tries the full path first and climbs only on ENOENT. With just /a present, /a/b/c fails, the
// recursive call makes /a/b, and the second mkdir makes c.
std::optional<FileFailure> make_directory(const fs::path& path, bool recursive, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return std::nullopt;
  int err = errno;
  if (!recursive) return fail(FileFailure::Step::CreateDir, err);
  struct stat st;
  if (err == EEXIST) {
    // stat follows links, so a link to a folder counts as an existing folder; a plain file of that
    // name still fails with EEXIST.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return fail(FileFailure::Step::CreateDir, err);
  }
  if (err != ENOENT) return fail(FileFailure::Step::CreateDir, err);
  fs::path parent = path.parent_path();
  // Ends the recursion: a single relative name has an empty parent, and the root is its own
  // parent.
  if (parent.empty() || parent == path) return fail(FileFailure::Step::CreateDir, err);
  if (auto f = make_directory(parent, true, mode)) return f;
  if (::mkdir(path.c_str(), mode) == 0) return std::nullopt;
  err = errno;
  // Another writer may have made it meanwhile.
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  return fail(FileFailure::Step::CreateDir, err);
}

std::optional<FileFailure> read_whole_file(const fs::path& path, Bytes& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(FileFailure::Step::Open, errno);
  struct stat st;
  // The size is only a hint that saves reallocations. The loop reads to the end whatever it says,
  // as a file can grow or report a size of 0.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      int err = errno;
      ::close(fd);
      out.clear();
      return fail(FileFailure::Step::Read, err);
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<FileFailure> write_file(const fs::path& path, std::string_view data,
                                      const WriteOptions& options) {
  // An append must keep the present bytes, and create-new relies on O_EXCL to test and create in
  // one step; a rename would overwrite a file that appeared in between.
  if (options.append || options.create_new) return write_directly(path, data, options);
  return replace_file_atomically(path, data, !options.create, options.mode);
}

std::optional<FileFailure> replace_file_atomically(const fs::path& path, std::string_view data,
                                                   bool must_exist, mode_t new_mode) {
  // Renaming over a link would replace the link itself, so its target is found first.
  const fs::path target = write_target(path);
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(FileFailure::Step::Open, errno);
  if (!exists && must_exist) return fail(FileFailure::Step::Open, ENOENT);
  if (exists) {
    if (S_ISDIR(st.st_mode)) return fail(FileFailure::Step::Open, EISDIR);
    if (!S_ISREG(st.st_mode)) {
      // Devices and pipes cannot be replaced by renaming; write into them.
      WriteOptions direct;
      direct.create = false;
      return write_directly(target, data, direct);
    }
    // Refuse what an in-place write would refuse.
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A rename needs write permission on the folder alone, so without this probe a read-only file
    // would be replaced.
    if (probe < 0) return fail(FileFailure::Step::Open, errno);
    ::close(probe);
  }

  // The temporary file sits in the target's own folder because a rename cannot cross file systems.
  const fs::path dir = target.parent_path();
  fs::path temp;
  int fd = -1;
  // Only a name collision is worth another try; a different error would come back each time.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / temporary_name(target.filename().string());
    // When replacing, the file starts private, so others cannot open the new content before the
    // old owner and mode are applied.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                exists ? 0600 : new_mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(FileFailure::Step::Open, errno);
  // The owner is set first because a chown can clear the set-user-ID and set-group-ID bits, which
  // fchmod then puts back.
  if (exists) {
    // Best effort: the new file looks like the one it replaces.
    [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
  }

  int err = write_all(fd, data);
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content. Once `err` is set the later steps are skipped, except the close, and the
  // temporary file is removed.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return fail(FileFailure::Step::Write, err);
  }
  // The folder is not synced: the rename may be lost to a power cut, which
  // leaves the previous content, and that is all the promise is.
  return std::nullopt;
}

namespace {

bool all_of(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!accept(c)) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Lower case only, as "%016llx" prints it.
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// Cuts the last ".<field>" off `text` into `field`.
bool cut_field(std::string_view& text, std::string_view& field) {
  // Fields are taken from the right because the target's name may itself contain dots.
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return false;
  field = text.substr(dot + 1);
  text = text.substr(0, dot);
  return true;
}

// Signal 0 sends nothing and only tests for the process; EPERM means it exists but belongs to
// another user.
bool process_is_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

bool is_temporary_name(std::string_view name, pid_t* pid) {
  constexpr std::string_view kSuffix = ".tmp";
  if (!name.starts_with('.') || !name.ends_with(kSuffix)) return false;
  // For the bare name ".tmp" the length wraps round to npos, `rest` becomes "tmp", and the lack of
  // a dot gets it refused below.
  std::string_view rest = name.substr(1, name.size() - 1 - kSuffix.size());
  std::string_view random, counter, owner;
  if (!cut_field(rest, random) || random.size() != 16 || !all_of(random, is_hex)) return false;
  // Ten digits hold the largest 32-bit counter, 4294967295; the nine allowed for the process id
  // keep it within pid_t.
  if (!cut_field(rest, counter) || !all_of(counter, is_digit) || counter.size() > 10) return false;
  if (!cut_field(rest, owner) || !all_of(owner, is_digit) || owner.size() > 9) return false;
  if (rest.empty()) return false;  // the target's name
  if (pid) *pid = static_cast<pid_t>(std::stol(std::string(owner)));
  return true;
}

std::size_t remove_leftover_temporaries(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    pid_t owner = 0;
    if (!is_temporary_name(it->path().filename().native(), &owner)) continue;
    std::error_code type_error;
    // is_regular_file follows links, so a link to a regular file has to be ruled out separately.
    if (!it->is_regular_file(type_error) || it->is_symlink(type_error)) continue;
    // This process's own files stay because another thread may be writing one. The test for a
    // positive id matters since kill with 0 addresses the caller's process group.
    if (owner == ::getpid() || (owner > 0 && process_is_alive(owner))) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::optional<FileFailure> remove_path(const fs::path& path, bool recursive) {
  struct stat st;
  // lstat makes a link to a folder count as a link, so only the link goes and the folder stays.
  if (::lstat(path.c_str(), &st) != 0) return fail(FileFailure::Step::Metadata, errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return fail(FileFailure::Step::Remove, errno);
    return std::nullopt;
  }
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return fail(FileFailure::Step::Remove, errno);
    return std::nullopt;
  }
  std::error_code ec;
  fs::remove_all(path, ec);  // never follows links inside the folder
  if (ec) return fail(FileFailure::Step::Remove, ec.value());
  return std::nullopt;
}

}  // namespace tsl
