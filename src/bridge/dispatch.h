// From a command key and its request parts to a running command: admission,
// service and command lookup, argument decoding, main thread or worker.
#pragma once

#include <memory>
#include <string>

#include "bridge/call_args.h"
#include "core/command.h"
#include "core/host.h"
#include "core/service.h"

namespace tsl {

class PermissionSet;

struct IncomingCall {
  std::string key;
  Caller caller;
  HeaderList headers;
  Bytes body;
};

// Answers through `reply` exactly once, at once for a refusal, otherwise
// when the command answers. Must run on the main thread.
void dispatch(Host& host, ServiceList& services, const PermissionSet& permissions,
              IncomingCall incoming, std::shared_ptr<Reply> reply);

}  // namespace tsl
