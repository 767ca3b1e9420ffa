// The single-instance service: the first launch of a user session holds the
// instance lock and serves hand-overs; a later launch hands its working
// directory and arguments over and ends with code 0.
#pragma once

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
    Fallback,  // the lock is held but nobody answered: runs without either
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

Service make_single_instance_service(SecondInstanceCallback callback);
// The same, keeping its state where the caller can see it.
Service make_single_instance_service(SecondInstanceCallback callback, std::shared_ptr<SingleInstanceState> state);

// Hand-overs reach the service's callback and then every listener added for
// the same host, in the order they were added (the deep-link service adds one
// in its setup). Listeners of a host go when its single-instance service
// releases.
void add_handover_listener(Host& host, SecondInstanceCallback listener);

// Takes the lock and serves, or hands this launch over and ends the process
// through Host::exit_now(0). `args` and `cwd` are this launch's.
void single_instance_setup(Host& host, SingleInstanceState& state, SecondInstanceCallback callback,
                           const std::vector<std::string>& args, const std::string& cwd);
// One received record: ignored unless its id is the hand-over id.
void single_instance_receive(Host& host, const CopyData& record, const SecondInstanceCallback& callback);
// Stops serving and frees the lock; safe to call twice.
void single_instance_release(Host& host, SingleInstanceState& state);

}  // namespace tsl
