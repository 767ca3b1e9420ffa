// How the web view draws: with the GPU where the machine has one, without
// compositing where it does not.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tsl {

// What the platform tells about its graphics, gathered once at start.
struct GraphicsReport {
  bool render_node = false;      // a DRM render node (/dev/dri/renderD*) can be opened
  bool software_forced = false;  // LIBGL_ALWAYS_SOFTWARE asks Mesa for its software renderer
};

enum class RenderingPolicy { Default, NoAcceleration };

// Without a GPU, WebKit's accelerated compositing runs in a software GL and
// costs more than drawing without it; with one, WebKit's default stays.
RenderingPolicy choose_rendering_policy(const GraphicsReport& report);

// The report of this machine.
GraphicsReport read_graphics_report();

// One line for logs and the benchmark: the policy and why.
std::string describe_rendering_policy(const GraphicsReport& report);

void apply_rendering_policy(WebKitSettings* settings, RenderingPolicy policy);

}  // namespace tsl
