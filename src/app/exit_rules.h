// How a run ends: which code the loop stops with and what the process then
// does. Plain rules, kept apart from the loop so they can be checked alone.
#pragma once

#include <optional>

namespace tsl {

// The loop's code for a relaunch; never the process's own exit code.
inline constexpr int kRelaunchLoopCode = 2147483647;
// Any failure while starting.
inline constexpr int kStartupFailureCode = 101;

// Quit: a termination signal (log-out, kill, Ctrl+C), which ends the run as a
// closed window does.
enum class StopReason { WindowClosed, Quit, ExitRequested, RelaunchRequested };

struct StopRequest {
  StopReason reason = StopReason::WindowClosed;
  int code = 0;  // for ExitRequested
};

// The code carried by the exit-requested event; none when the window closed
// or the process was told to quit.
std::optional<int> exit_requested_code(const StopRequest& request);

// The code the event loop stops with.
int loop_exit_code(const StopRequest& request);

struct ProcessEnd {
  bool relaunch = false;
  int code = 0;
};

// What follows the exit event: a marked relaunch starts the program again and
// ends with 0; otherwise the process ends with the loop's code.
ProcessEnd process_end(int loop_code, bool relaunch_marked);

}  // namespace tsl
