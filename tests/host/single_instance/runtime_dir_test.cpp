/*
 * Checks how runtime_dir() picks the folder for the instance files and what single_instance_setup
 * does when it can't have one. The fixture redirects TMPDIR to a fresh folder and removes
 * XDG_RUNTIME_DIR, so the fallback path under it is known beforehand. Each test then puts
 * something at that path, or nothing, and looks at the answer, the mode or the exception. The
 * environment belongs to the whole test process, so it is put back after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/paths.h"
#include "single_instance/single_instance_service.h"
#include "test_host.h"

namespace tsl {
namespace {

namespace fs = std::filesystem;

// Points the temporary folder at a fresh one and unsets XDG_RUNTIME_DIR.
class RuntimeDirFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tsl-rd-XXXXXX";
    tmp_ = ::mkdtemp(tmpl);
    // An unset variable is kept as empty text, which TearDown reads as "unset it again".
    saved_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    saved_xdg_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // For user 1000 this is `tessolane-screenwriting-1000` inside the temporary folder.
    expected_ = tmp_ / ("tessolane-screenwriting-" + std::to_string(::getuid()));
  }
  void TearDown() override {
    saved_tmpdir_.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    if (!saved_xdg_.empty()) ::setenv("XDG_RUNTIME_DIR", saved_xdg_.c_str(), 1);
    fs::remove_all(tmp_);
  }
  // lstat looks at the entry itself and does not follow a symlink. The mask drops the file type
  // bits: 040700 becomes 0700.
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  fs::path tmp_, expected_;
  std::string saved_tmpdir_, saved_xdg_;
};

TEST_F(RuntimeDirFallback, XdgRuntimeDirWinsWhenSet) {
  ::setenv("XDG_RUNTIME_DIR", tmp_.c_str(), 1);
  EXPECT_EQ(runtime_dir(), tmp_);
}

TEST_F(RuntimeDirFallback, IsCreatedPrivate) {
  EXPECT_EQ(runtime_dir(), expected_);
  EXPECT_EQ(mode_of(expected_), 0700u);
}

TEST_F(RuntimeDirFallback, AnOpenFolderOfOursIsClosed) {
  fs::create_directory(expected_);
  ::chmod(expected_.c_str(), 0777);
  EXPECT_EQ(runtime_dir(), expected_);
  EXPECT_EQ(mode_of(expected_), 0700u);
}

TEST_F(RuntimeDirFallback, ASymlinkOrAFileIsRefused) {
  fs::create_directory(tmp_ / "elsewhere");
  // The target is a proper folder of the same user, so only the link itself can be the reason for
  // the refusal.
  fs::create_directory_symlink(tmp_ / "elsewhere", expected_);
  EXPECT_THROW(runtime_dir(), std::runtime_error);
  fs::remove(expected_);
  { std::ofstream(expected_) << "x"; }
  EXPECT_THROW(runtime_dir(), std::runtime_error);
}

TEST_F(RuntimeDirFallback, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder for another user";
  fs::create_directory(expected_);
  ASSERT_EQ(::chown(expected_.c_str(), 65534, 65534), 0);
  ::chmod(expected_.c_str(), 0700);
  EXPECT_THROW(runtime_dir(), std::runtime_error);
}

TEST_F(RuntimeDirFallback, WithoutAFolderOfOursTheLaunchRunsOnItsOwn) {
  // The symlink makes runtime_dir() throw, as shown above; setup has to turn that into the
  // Fallback role, with no lock taken and no exit.
  fs::create_directory_symlink(tmp_, expected_);
  testing::TestHost host;
  bool exited = false;
  host.on_exit_now = [&](int) { exited = true; };
  SingleInstanceState state;
  single_instance_setup(host, state, nullptr, {"app"}, "/");
  EXPECT_EQ(state.role, SingleInstanceState::Role::Fallback);
  EXPECT_FALSE(exited);
  EXPECT_EQ(state.lock_fd, -1);
}

}  // namespace
}  // namespace tsl
