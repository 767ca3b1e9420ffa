#include "single_instance/single_instance_service.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "config/context.h"
#include "core/host.h"
#include "core/paths.h"
#include "single_instance/command_line.h"
#include "single_instance/handover_socket.h"

namespace tsl {

namespace {

// How long a launch keeps trying while the lock is held but nobody serves
// the socket yet (the first instance is between taking the lock and
// listening, or is ending).
constexpr auto kConnectWindow = std::chrono::milliseconds(2000);
constexpr auto kRetryPause = std::chrono::milliseconds(20);
// How long a sent hand-over may wait for the running instance's answer.
constexpr auto kAnswerLimit = std::chrono::milliseconds(10000);

std::mutex listeners_mutex;
std::map<const Host*, std::vector<SecondInstanceCallback>> listeners;

std::vector<SecondInstanceCallback> listeners_of(const Host& host) {
  std::lock_guard lock(listeners_mutex);
  auto it = listeners.find(&host);
  return it == listeners.end() ? std::vector<SecondInstanceCallback>{} : it->second;
}

enum class LockResult { Taken, Held, Unavailable };

LockResult try_lock(const std::filesystem::path& path, int& fd_out) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_out = fd;
    return LockResult::Taken;
  }
  bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return held ? LockResult::Held : LockResult::Unavailable;
}

}  // namespace

SingleInstanceState::SingleInstanceState() = default;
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
                           const std::vector<std::string>& args, const std::string& cwd) {
  InstanceNames names;
  try {
    names = instance_names(runtime_dir(), host.context().identity.identifier);
  } catch (const std::exception&) {
    // No folder of ours to meet in: run on our own.
    state.role = SingleInstanceState::Role::Fallback;
    return;
  }
  const CopyData record{kHandOverId, handover_data(cwd, args)};
  const auto deadline = std::chrono::steady_clock::now() + kConnectWindow;
  while (true) {
    int fd = -1;
    LockResult lock = try_lock(names.lock, fd);
    if (lock == LockResult::Taken) {
      state.lock_fd = fd;
      state.role = SingleInstanceState::Role::First;
      Host* host_ptr = &host;
      state.server = HandOverServer::listen(names.socket, [host_ptr, callback](const CopyData& r) {
        single_instance_receive(*host_ptr, r, callback);
      });
      return;
    }
    SendResult sent = send_handover(names.socket, record, kAnswerLimit);
    if (sent == SendResult::Acknowledged) host.exit_now(0);
    if (sent == SendResult::NoAnswer || lock == LockResult::Unavailable) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryPause);
  }
  state.role = SingleInstanceState::Role::Fallback;
}

void single_instance_release(Host& host, SingleInstanceState& state) {
  state.server.reset();
  if (state.lock_fd >= 0) {
    ::flock(state.lock_fd, LOCK_UN);
    ::close(state.lock_fd);
    state.lock_fd = -1;
  }
  std::lock_guard lock(listeners_mutex);
  listeners.erase(&host);
}

Service make_single_instance_service(SecondInstanceCallback callback, std::shared_ptr<SingleInstanceState> state) {
  Service service;
  service.name = "single-instance";
  service.setup = [state, callback](Host& host, const Json&) {
    single_instance_setup(host, *state, callback, own_command_line(), current_dir_text());
  };
  service.on_run_event = [state](Host& host, const RunEvent& event) {
    if (event.kind == RunEventKind::Exit) single_instance_release(host, *state);
  };
  return service;
}

Service make_single_instance_service(SecondInstanceCallback callback) {
  return make_single_instance_service(std::move(callback), std::make_shared<SingleInstanceState>());
}

}  // namespace tsl
