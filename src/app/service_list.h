// The host's services in their fixed order.
#pragma once

#include "core/service.h"

namespace tsl {

// process, updater, single-instance, os, fs, shell, dialog, store, deep-link,
// spell, then the built-in services of the bridge.
ServiceList assemble_services();

}  // namespace tsl
