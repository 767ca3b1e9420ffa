// Test support: a child process with its own environment whose standard
// output is read as JSON lines, a virtual display, and the raw
// instance-socket client.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/types.h"

namespace tsl::testing {

// Guards against hangs only; nothing here measures speed.
constexpr auto kHangGuard = std::chrono::seconds(30);

// XDG_RUNTIME_DIR and XDG_DATA_HOME under `root`, plus `extra` ("NAME=value").
inline std::vector<std::string> env_for(const std::filesystem::path& root, std::vector<std::string> extra = {}) {
  extra.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
  extra.push_back("XDG_DATA_HOME=" + (root / "data").string());
  return extra;
}

class Launch {
 public:
  // Runs `program` with `args`; `env` entries ("NAME=value") are added to
  // this process's environment, and a bare "NAME" removes that variable.
  // Standard error goes to `stderr_path` when given.
  Launch(const std::string& program, std::vector<std::string> args, std::vector<std::string> env,
         const std::string& stderr_path = "") {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that died
      ::dup2(out[1], 1);
      if (!stderr_path.empty()) {
        int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) ::dup2(err, 2);
      }
      for (auto& e : env) {
        if (e.find('=') == std::string::npos)
          ::unsetenv(e.c_str());
        else
          ::putenv(e.data());
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    fd_ = out[0];
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;
  ~Launch() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  pid_t pid() const { return pid_; }

  // The next JSON line, or none at the end of output.
  std::optional<Json> next() {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (true) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return Json::parse(line);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("no output from the child");
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Skips lines up to the first that has `key`.
  Json next_with(const std::string& key) {
    while (auto line = next())
      if (line->contains(key)) return *line;
    throw std::runtime_error("output ended before a line with " + key);
  }

  std::vector<Json> rest() {
    std::vector<Json> lines;
    while (auto line = next()) lines.push_back(*line);
    return lines;
  }

  void signal(int number) { ::kill(pid_, number); }
  void terminate() { signal(SIGTERM); }

  bool running() {
    if (exited_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    exited_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }

  // The exit code (128 + signal when killed).
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (running()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("child hangs");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool exited_ = false;
  int code_ = -1;
  std::string buffer_;
};

// An Xvfb display of the test's own, 1920 by 1080; name() is empty when it
// did not start.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Connects to the instance socket; -1 when nobody listens.
inline int connect_instance(const std::filesystem::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends raw bytes on the instance socket and ends the writing side; answers
// the reply byte, none when the peer closed without one.
inline std::optional<std::uint8_t> send_raw(const std::filesystem::path& socket, const Bytes& bytes) {
  int fd = connect_instance(socket);
  if (fd < 0) throw std::runtime_error("nobody listens on " + socket.string());
  if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("short send");
  ::shutdown(fd, SHUT_WR);
  pollfd p{fd, POLLIN, 0};
  std::optional<std::uint8_t> answer;
  std::uint8_t byte = 0;
  if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHangGuard).count())) > 0 && ::read(fd, &byte, 1) == 1)
    answer = byte;
  ::close(fd);
  return answer;
}

}  // namespace tsl::testing
