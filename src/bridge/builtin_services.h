// The built-in services' parts that stand on their own, for tests and for
// the bridge that completes the event service.
#pragma once

#include <string>

#include "core/service.h"

namespace tsl {

class EventRegistry;

// The version text of the web engine the host is built on.
std::string framework_version();

// `listen` and `unlisten` of the event service over `registry`, for the
// pages of the calling views (Caller::page_id).
void add_listener_commands(Service& event_service, EventRegistry& registry);

}  // namespace tsl
