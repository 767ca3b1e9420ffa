/*
 * Probes the machine's graphics into a report, derives a policy from that report alone and applies
 * it to a view's settings. The description calls the same choice on the same report, so the logged
 * policy cannot differ from the decision.
 */
#include "platform/rendering_policy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tsl {

RenderingPolicy choose_rendering_policy(const GraphicsReport& report) {
  return report.render_node && !report.software_forced ? RenderingPolicy::Default
                                                       : RenderingPolicy::NoAcceleration;
}

GraphicsReport read_graphics_report() {
  GraphicsReport report;
  std::error_code error;
  // With the error code, a missing /dev/dri gives an empty loop instead of an exception, and
  // render_node stays false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (std::string_view(entry.path().filename().c_str()).rfind("renderD", 0) != 0) continue;
    // A node the user may not open is no GPU for this process.
    int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    report.render_node = true;
    break;
  }
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty, "0" and "false" leave the GPU in use; another value, such as "1", forces
  // software.
  report.software_forced = software != nullptr && *software != '\0' && std::string_view(software) != "0" &&
                           std::string_view(software) != "false";
  return report;
}

std::string describe_rendering_policy(const GraphicsReport& report) {
  // The variable is tested first because it decides even when a render node is present.
  std::string reason = report.software_forced ? "LIBGL_ALWAYS_SOFTWARE is set"
                       : report.render_node   ? "a GPU render node is present"
                                              : "no GPU render node in /dev/dri";
  return choose_rendering_policy(report) == RenderingPolicy::Default
             ? "hardware acceleration policy: default (" + reason + ")"
             : "hardware acceleration policy: never (" + reason + ")";
}

void apply_rendering_policy(WebKitSettings* settings, RenderingPolicy policy) {
  // Default leaves the settings untouched.
  if (policy == RenderingPolicy::NoAcceleration)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace tsl
