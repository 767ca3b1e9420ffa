#include "app/exit_rules.h"

namespace tsl {

std::optional<int> exit_requested_code(const StopRequest& request) {
  switch (request.reason) {
    case StopReason::WindowClosed:
    case StopReason::Quit:
      return std::nullopt;
    case StopReason::ExitRequested:
      return request.code;
    case StopReason::RelaunchRequested:
      return kRelaunchLoopCode;
  }
  return std::nullopt;
}

int loop_exit_code(const StopRequest& request) { return exit_requested_code(request).value_or(0); }

ProcessEnd process_end(int loop_code, bool relaunch_marked) {
  // The mark decides, not the code: a page may ask to exit with any number.
  if (relaunch_marked) return {true, 0};
  return {false, loop_code};
}

}  // namespace tsl
