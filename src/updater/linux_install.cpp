/*
 * Replaces an executable with a new ELF program taken from memory or from a file. Both ways check
 * the first four bytes, then pass a writing function to replace_executable, which fills a
 * temporary file and renames it over the target. The path thus names the old program until the new
 * one is completely written. Failures are thrown as std::runtime_error.
 */
#include "updater/linux_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <fstream>
#include <functional>

#include "updater/package_file.h"

namespace tsl::updater {

namespace {

[[noreturn]] void fail(const std::string& what, int err) {
  throw std::runtime_error(what + ": " + std::strerror(err));
}

bool write_all(int fd, const std::uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // A write may take fewer bytes than asked, so the loop goes on from `done`. A signal's
    // interruption is retried; after any other failure `errno` holds the cause.
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool is_elf(const Bytes& data) {
  return data.size() >= 4 && data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F';
}

std::filesystem::path current_executable() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) throw std::runtime_error("could not locate the running executable: " + ec.message());
  // Once replaced, the old file is reported with this mark.
  constexpr std::string_view deleted = " (deleted)";
  // "/opt/app (deleted)" becomes "/opt/app", the path where the new file now stands.
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

namespace {

// Writes the new program beside `executable` with `write`, then renames it
// over it.
void replace_executable(const std::filesystem::path& executable, const std::function<int(int fd)>& write) {
  struct stat old {};
  mode_t mode = 0755;
  // Keeps the old file's permission bits and drops its type bits; 0755 serves when there is no old
  // file.
  if (::stat(executable.c_str(), &old) == 0) mode = old.st_mode & 07777;

  // The same directory means the same file system in the usual case, which rename needs. mkstemp
  // writes the final name over the X's in `temp`.
  std::string temp = (executable.parent_path() / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) fail("failed to create the update file beside " + executable.string(), errno);

  int err = write(fd);
  // mkstemp makes a file that only its owner can read and write, so without this the program could
  // not be started.
  if (!err && ::fchmod(fd, mode) != 0) err = errno;
  // The contents must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  // Closed after a failure too, while the first error is kept.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), executable.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    fail("failed to replace " + executable.string(), err);
  }

  // Make the rename itself durable.
  int dir = ::open(executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  // Errors are ignored from here on, as the program has already been replaced.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

void install_executable(const Bytes& package, const std::filesystem::path& executable) {
  if (!is_elf(package)) throw std::runtime_error("invalid updater binary format");
  replace_executable(executable, [&](int fd) { return write_all(fd, package.data(), package.size()) ? 0 : errno; });
}

void install_executable_file(const std::filesystem::path& package, const std::filesystem::path& executable) {
  Bytes head(4);
  std::ifstream in(package, std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), 4);
  // A missing or shorter file leaves fewer than four bytes, which is_elf refuses.
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (!is_elf(head)) throw std::runtime_error("invalid updater binary format");
  replace_executable(executable, [&](int fd) {
    int err = 0;
    try {
      read_blocks(package, [&](const std::uint8_t* data, std::size_t size) {
        // An exception is the way out of read_blocks; the error number travels in it and is
        // returned below. std::system_error is itself a std::runtime_error, so it has to be caught
        // first or its number would be lost.
        if (!write_all(fd, data, size)) throw std::system_error(errno, std::generic_category());
      });
    } catch (const std::system_error& e) {
      err = e.code().value();
    } catch (const std::runtime_error&) {
      err = EIO;
    }
    return err;
  });
}

}  // namespace tsl::updater
