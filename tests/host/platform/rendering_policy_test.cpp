/*
 * Checks that the acceleration policy and its one-line description both follow from a two-flag
 * graphics report, and that the software flag in that report comes from the process environment.
 * The first test feeds hand-built reports, so it does not depend on the machine's GPU.
 */
#include "platform/rendering_policy.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(RenderingPolicy, FollowsWhatThePlatformReports) {
  struct Case {
    GraphicsReport report;
    RenderingPolicy policy;
    const char* described;
  };
  const Case cases[] = {
      {{.render_node = true, .software_forced = false}, RenderingPolicy::Default,
       "hardware acceleration policy: default (a GPU render node is present)"},
      {{.render_node = false, .software_forced = false}, RenderingPolicy::NoAcceleration,
       "hardware acceleration policy: never (no GPU render node in /dev/dri)"},
      {{.render_node = true, .software_forced = true}, RenderingPolicy::NoAcceleration,
       "hardware acceleration policy: never (LIBGL_ALWAYS_SOFTWARE is set)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_rendering_policy(c.report), c.policy) << c.described;
    EXPECT_EQ(describe_rendering_policy(c.report), c.described);
  }
}

TEST(RenderingPolicy, SoftwareFlagIsReadFromTheEnvironment) {
  const char* saved = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Copied because the later setenv calls may invalidate the pointer that getenv returned.
  std::string kept = saved ? saved : "";
  for (auto [value, forced] : {std::pair{"1", true}, {"true", true}, {"0", false}, {"", false}}) {
    setenv("LIBGL_ALWAYS_SOFTWARE", value, 1);
    EXPECT_EQ(read_graphics_report().software_forced, forced) << value;
  }
  // Tests the pointer, not the copy, so a variable that was set but empty is put back as empty
  // instead of being removed.
  if (saved) setenv("LIBGL_ALWAYS_SOFTWARE", kept.c_str(), 1); else unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

}  // namespace
}  // namespace tsl
