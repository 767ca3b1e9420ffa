// The single-instance service: the first launch of a user session holds the
// instance lock and serves hand-overs; a later launch hands its working
// directory and arguments over and ends with code 0.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "single_instance/handover.h"

namespace tsl {

// Called in the first instance with the arguments and working directory of
// every later launch.
using SecondInstanceCallback =
    std::function<void(Host&, const std::vector<std::string>& args, const std::string& cwd)>;

class HandOverServer;

struct SingleInstanceState {
  enum class Role {
    Unset,
    First,     // holds the lock and serves the socket
    Fallback,  // no lock can be had here (no runtime folder): runs alone
  };
  Role role = Role::Unset;
  int lock_fd = -1;
  std::unique_ptr<HandOverServer> server;

  SingleInstanceState();
  ~SingleInstanceState();
};

struct InstanceNames {
  std::filesystem::path lock;    // <runtime dir>/<identifier>-sim
  std::filesystem::path socket;  // <runtime dir>/<identifier>-sic
};
InstanceNames instance_names(const std::filesystem::path& runtime_dir, const std::string& identifier);

// How long a launch keeps handing over while another process holds the
// instance lock (the first may be busy, stopped in a debugger, or between
// taking the lock and serving); then it ends with a failure.
constexpr std::chrono::milliseconds kHandOverWindow{10000};

Service make_single_instance_service(SecondInstanceCallback callback);
// The same, keeping its state where the caller can see it.
Service make_single_instance_service(SecondInstanceCallback callback, std::shared_ptr<SingleInstanceState> state,
                                     std::chrono::milliseconds handover_window = kHandOverWindow);

// Hand-overs reach the service's callback and then every listener added for
// the same host, in the order they were added (the deep-link service adds one
// in its setup). Listeners of a host go when its single-instance service
// releases.
void add_handover_listener(Host& host, SecondInstanceCallback listener);

// Takes the lock and serves, or hands this launch over and ends the process
// through Host::exit_now(0). `args` and `cwd` are this launch's. While
// another process holds the lock this never returns: it throws
// std::runtime_error when the hand-over is larger than kHandOverMaxData or
// is not taken within `handover_window`.
void single_instance_setup(Host& host, SingleInstanceState& state, SecondInstanceCallback callback,
                           const std::vector<std::string>& args, const std::string& cwd,
                           std::chrono::milliseconds handover_window = kHandOverWindow);
// One received record: ignored unless its id is the hand-over id.
void single_instance_receive(Host& host, const CopyData& record, const SecondInstanceCallback& callback);
// Stops serving and frees the lock; safe to call twice.
void single_instance_release(Host& host, SingleInstanceState& state);

}  // namespace tsl
