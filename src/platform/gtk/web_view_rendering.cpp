/*
 * Decides from environment variables and the presence of a render node whether the web view paints
 * without GPU compositing. When it should, the hardware acceleration policy is set to never.
 * Reading the system is kept apart from the rule, so the rule works on a plain struct.
 */
#include "platform/gtk/web_view_rendering.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qb::platform {
namespace {

// Mesa's reading of a boolean variable: these spellings count, anything else is its default.
bool mesa_true(const char* value) {
  if (!value) return false;
  std::string_view v(value);
  return v == "1" || v == "true" || v == "y" || v == "yes";
}

bool software_driver(const char* value) {
  if (!value) return false;
  std::string_view v(value);
  return v == "llvmpipe" || v == "softpipe" || v == "swr";
}

bool has_render_node() {
  std::error_code error;
  // With an error code the iterator does not throw; a missing or unreadable /dev/dri ends the loop
  // and counts as no render node.
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

GlEnvironment system_gl_environment() {
  GlEnvironment gl;
  gl.always_software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  gl.gallium_driver = std::getenv("GALLIUM_DRIVER");
  gl.force_compositing = std::getenv("WEBKIT_FORCE_COMPOSITING_MODE");
  gl.disable_compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  gl.render_node = has_render_node();
  return gl;
}

}  // namespace

bool paint_without_compositing(const GlEnvironment& gl) {
  // Either engine variable being set at all, whatever its value, leaves the choice to the engine.
  if (gl.force_compositing || gl.disable_compositing) return false;
  return mesa_true(gl.always_software) || software_driver(gl.gallium_driver) || !gl.render_node;
}

void choose_rendering(WebKitSettings* settings) {
  if (paint_without_compositing(system_gl_environment()))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace qb::platform
