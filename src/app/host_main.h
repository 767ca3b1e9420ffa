// Process entry and the assembly of the host.
#pragma once

#include "app/app_host.h"
#include "config/build_settings.h"

namespace tsl {

// The process entry: runs host_main with the executable's build settings;
// 101 when it ends with a fatal error.
int process_entry(int argc, char** argv, const BuildSettings& build);

// Registers the services, builds the context on its own thread, builds the
// application and runs it. Every end of the process is an explicit exit.
[[noreturn]] void host_main(const LaunchOptions& launch, const BuildSettings& build);

}  // namespace tsl
