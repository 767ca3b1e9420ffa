/*
 * Keeps a package in a uniquely named temporary file and reads files back in blocks. A PackageFile
 * owns both descriptor and path: appends go through the descriptor, finish flushes it, and readers
 * open the path separately. System call failures, other than interrupted calls, become
 * std::runtime_error with the errno text.
 */
#include "updater/package_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tsl::updater {

namespace {

[[noreturn]] void fail(const std::string& what, int err) {
  throw std::runtime_error(what + ": " + std::strerror(err));
}

}  // namespace

PackageFile::PackageFile() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  // mkstemp overwrites the six X characters in place, so path_ is taken from name only afterwards.
  std::string name = (dir / "tessolane-update-XXXXXX").string();
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) fail("failed to create a temporary file for the update", errno);
  path_ = name;
}

PackageFile::~PackageFile() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
}

// write may accept only part of the data, so the loop resumes at `done`. size_ grows only once the
// whole block is written.
void PackageFile::append(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("failed to write the update to " + path_.string(), errno);
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += size;
}

void PackageFile::finish() {
  // EINVAL means that the descriptor does not support syncing, which is not a lost write.
  if (::fsync(fd_) != 0 && errno != EINVAL) fail("failed to write the update to " + path_.string(), errno);
}

void read_blocks(const std::filesystem::path& path,
                 const std::function<void(const std::uint8_t* data, std::size_t size)>& use) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("failed to read the update from " + path.string(), errno);
  std::vector<std::uint8_t> block(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno.
      int err = errno;
      ::close(fd);
      fail("failed to read the update from " + path.string(), err);
    }
    if (n == 0) break;
    try {
      use(block.data(), static_cast<std::size_t>(n));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
}

}  // namespace tsl::updater
