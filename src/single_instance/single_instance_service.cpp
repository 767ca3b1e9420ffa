/*
 * A non-blocking flock on a file named after the identifier decides whether this launch becomes
 * the first instance or a later one. Setup loops over that choice: a taken lock leads to serving
 * the socket, a held one to sending the command line there, until it is acknowledged or the
 * deadline passes. Records received go to the service's callback, then to the host's listeners,
 * which live in a process-wide map under its own mutex. The Exit event triggers the release, which
 * undoes both.
 */
#include "single_instance/single_instance_service.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "config/context.h"
#include "core/host.h"
#include "core/paths.h"
#include "single_instance/command_line.h"
#include "single_instance/handover_socket.h"

namespace tsl {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(20);

std::mutex listeners_mutex;
std::map<const Host*, std::vector<SecondInstanceCallback>> listeners;

// Hands out a copy, so listeners run with the mutex free and one of them may call
// add_handover_listener without deadlocking.
std::vector<SecondInstanceCallback> listeners_of(const Host& host) {
  std::lock_guard lock(listeners_mutex);
  auto it = listeners.find(&host);
  return it == listeners.end() ? std::vector<SecondInstanceCallback>{} : it->second;
}

// Whole seconds print as seconds: 10000 gives "10 s", 1500 gives "1500 ms".
std::string duration_text(std::chrono::milliseconds span) {
  auto ms = span.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

enum class LockResult { Taken, Held, Unavailable };

// Writes fd_out only on Taken; the caller then owns the descriptor and must keep it open, since
// closing it drops the lock. O_CLOEXEC keeps a program started from here from inheriting the lock,
// and a symbolic link at the path makes the open fail, which counts as Unavailable.
LockResult try_lock(const std::filesystem::path& path, int& fd_out) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_out = fd;
    return LockResult::Taken;
  }
  // Read before close, which may overwrite errno.
  bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return held ? LockResult::Held : LockResult::Unavailable;
}

}  // namespace

// Defined here because the header only forward-declares HandOverServer, and the unique_ptr member
// needs the complete type.
SingleInstanceState::SingleInstanceState() = default;
// The server goes first, so its socket file is removed while the lock is still held. The other way
// round, a new first instance could already have made its own socket at that path and lose it.
SingleInstanceState::~SingleInstanceState() {
  server.reset();
  if (lock_fd >= 0) ::close(lock_fd);
}

InstanceNames instance_names(const std::filesystem::path& runtime_dir, const std::string& identifier) {
  return {runtime_dir / (identifier + "-sim"), runtime_dir / (identifier + "-sic")};
}

void add_handover_listener(Host& host, SecondInstanceCallback listener) {
  std::lock_guard lock(listeners_mutex);
  listeners[&host].push_back(std::move(listener));
}

void single_instance_receive(Host& host, const CopyData& record, const SecondInstanceCallback& callback) {
  if (record.id != kHandOverId) return;
  HandOver handover = read_handover(record.data);
  if (callback) callback(host, handover.args, handover.cwd);
  for (const auto& listener : listeners_of(host)) listener(host, handover.args, handover.cwd);
}

void single_instance_setup(Host& host, SingleInstanceState& state, SecondInstanceCallback callback,
                           const std::vector<std::string>& args, const std::string& cwd,
                           std::chrono::milliseconds handover_window) {
  InstanceNames names;
  try {
    names = instance_names(runtime_dir(), host.context().identity.identifier);
  } catch (const std::exception&) {
    // No folder of ours to meet in: run on our own.
    state.role = SingleInstanceState::Role::Fallback;
    return;
  }
  const CopyData record{kHandOverId, handover_data(cwd, args)};
  const auto deadline = std::chrono::steady_clock::now() + handover_window;
  // The lock is tried again on every pass, so a launch that waited on an instance that has since
  // ended takes its place.
  while (true) {
    int fd = -1;
    LockResult lock = try_lock(names.lock, fd);
    if (lock == LockResult::Taken) {
      state.lock_fd = fd;
      state.role = SingleInstanceState::Role::First;
      // The handler keeps a bare pointer, so the host must outlive the server.
      Host* host_ptr = &host;
      state.server = HandOverServer::listen(names.socket, [host_ptr, callback](const CopyData& r) {
        single_instance_receive(*host_ptr, r, callback);
      });
      return;
    }
    if (lock == LockResult::Unavailable) {
      // Nobody can hold a lock we cannot even open: run on our own.
      state.role = SingleInstanceState::Role::Fallback;
      return;
    }
    // Another process holds the lock. Running beside it would have two
    // instances save the same stores over each other, so this launch either
    // hands over or ends.
    if (record.data.size() > kHandOverMaxData)
      throw std::runtime_error("the command line is too long to hand over to the running instance (" +
                               std::to_string(record.data.size()) + " bytes, at most " +
                               std::to_string(kHandOverMaxData) + ")");
    // Each attempt may use up all the time that remains: if 3 s of a 10 s window are gone, the
    // next send waits at most 7 s. Less than one millisecond rounds down to zero and ends the
    // loop.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (send_handover(names.socket, record, left) == SendResult::Acknowledged) host.exit_now(0);
    std::this_thread::sleep_for(kRetryPause);
  }
  throw std::runtime_error("another instance is running but did not take the hand-over within " +
                           duration_text(handover_window));
}

void single_instance_release(Host& host, SingleInstanceState& state) {
  state.server.reset();
  if (state.lock_fd >= 0) {
    ::flock(state.lock_fd, LOCK_UN);
    ::close(state.lock_fd);
    // Keeps a second release, or the destructor, from closing a number that may by then belong to
    // another file.
    state.lock_fd = -1;
  }
  std::lock_guard lock(listeners_mutex);
  listeners.erase(&host);
}

Service make_single_instance_service(SecondInstanceCallback callback, std::shared_ptr<SingleInstanceState> state,
                                     std::chrono::milliseconds handover_window) {
  Service service;
  service.name = "single-instance";
  service.setup = [state, callback, handover_window](Host& host, const Json&) {
    single_instance_setup(host, *state, callback, own_command_line(), current_dir_text(), handover_window);
  };
  service.on_run_event = [state](Host& host, const RunEvent& event) {
    if (event.kind == RunEventKind::Exit) single_instance_release(host, *state);
  };
  return service;
}

Service make_single_instance_service(SecondInstanceCallback callback) {
  return make_single_instance_service(std::move(callback), std::make_shared<SingleInstanceState>(),
                                      kHandOverWindow);
}

}  // namespace tsl
