// A downloaded package, kept in a temporary file rather than in memory while
// it arrives and is checked. The file goes when the object does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tsl::updater {

class PackageFile {
 public:
  // A new empty file in the system's temporary folder; throws
  // std::runtime_error when none can be made.
  PackageFile();
  ~PackageFile();
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Throws std::runtime_error with the system's reason (a full disk, say).
  void append(const std::uint8_t* data, std::size_t size);
  // Every byte appended is on disk once this returns; throws as append does.
  void finish();

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Calls `use` with successive blocks of the file; throws std::runtime_error
// when it cannot be read.
void read_blocks(const std::filesystem::path& path,
                 const std::function<void(const std::uint8_t* data, std::size_t size)>& use);

}  // namespace tsl::updater
