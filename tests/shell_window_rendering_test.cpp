// When the web view paints without GPU compositing: only where OpenGL would be emulated on the
// CPU, and never against a choice made through the engine's own variables.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "platform/gtk/web_view_rendering.h"
#include "platform/main_window.h"

namespace qb::platform {
namespace {

// The cases fill a GlEnvironment directly. "1" and "true" turn software OpenGL on, while "0" or an
// unknown spelling leave it off. llvmpipe or a missing render node also count as software. A user
// setting of either WebKit compositing variable makes the answer false, whatever else is set.
TEST(WebViewRendering, PaintsWithoutCompositingOnlyWhereOpenGlIsSoftware) {
  struct Case {
    const char* name;
    GlEnvironment gl;
    bool without_compositing;
  };
  const Case cases[] = {
      {"a GPU render node", {.render_node = true}, false},
      {"no render node", {.render_node = false}, true},
      {"Mesa told to use software", {.always_software = "1", .render_node = true}, true},
      {"the variable spelled true", {.always_software = "true", .render_node = true}, true},
      {"the variable switched off", {.always_software = "0", .render_node = true}, false},
      {"an unknown spelling is Mesa's default", {.always_software = "maybe", .render_node = true}, false},
      {"the llvmpipe driver", {.gallium_driver = "llvmpipe", .render_node = true}, true},
      {"a hardware driver", {.gallium_driver = "radeonsi", .render_node = true}, false},
      {"compositing forced by the user", {.always_software = "1", .force_compositing = "1"}, false},
      {"compositing already off by the user", {.disable_compositing = "1"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(paint_without_compositing(c.gl), c.without_compositing) << c.name;
}

// With software OpenGL forced and neither WebKit compositing variable set, choose_rendering sets
// the policy to NEVER. With WEBKIT_FORCE_COMPOSITING_MODE set, it leaves the policy alone. That
// variable is unset again at the end.
TEST(WebViewRendering, SoftwareOpenGlSetsThePolicyOnTheViewsSettings) {
  ASSERT_TRUE(init_ui(nullptr, nullptr)) << "the web view's settings need a display (ctest runs this under xvfb-run)";
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::unsetenv("WEBKIT_FORCE_COMPOSITING_MODE");
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  WebKitSettings* settings = webkit_settings_new();
  choose_rendering(settings);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_object_unref(settings);

  ::setenv("WEBKIT_FORCE_COMPOSITING_MODE", "1", 1);
  settings = webkit_settings_new();
  // The fresh object's policy is read first, so the check holds whatever the library's default is.
  auto before = webkit_settings_get_hardware_acceleration_policy(settings);
  choose_rendering(settings);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), before);
  g_object_unref(settings);
  ::unsetenv("WEBKIT_FORCE_COMPOSITING_MODE");
}

}  // namespace
}  // namespace qb::platform
