// Building the application context off the main thread's stack.
#pragma once

#include "config/context.h"

namespace tsl {

// Body of the context thread: `arg` is the hand-over record of
// build_context_on_thread.
void* context_thread_main(void* arg);

// Runs generate_context on a thread with an 8 MiB stack and waits for it.
// Ends the process with code 101 when the thread cannot be created or the
// construction fails.
AppContext build_context_on_thread(const BuildSettings& build);

}  // namespace tsl
