#pragma once
// How the web view draws. Where OpenGL can only be emulated on the CPU (no GPU render node, or
// Mesa told to use its software rasteriser), the engine's GPU compositing costs about twice the
// CPU of plain software painting for every frame, so the view paints without it there.
#include <webkit2/webkit2.h>

namespace qb::platform {

// What decides it, read apart so that the rule can be checked without a machine of each kind.
struct GlEnvironment {
  const char* always_software = nullptr;      // LIBGL_ALWAYS_SOFTWARE
  const char* gallium_driver = nullptr;       // GALLIUM_DRIVER
  const char* force_compositing = nullptr;    // WEBKIT_FORCE_COMPOSITING_MODE: the engine's own choice
  const char* disable_compositing = nullptr;  // WEBKIT_DISABLE_COMPOSITING_MODE: the engine's own choice
  bool render_node = false;                   // a /dev/dri/renderD* node exists
};

// True when the view should paint without GPU compositing. A choice the user made through the
// engine's own variables is left to the engine.
bool paint_without_compositing(const GlEnvironment& gl);

// Applies the choice for this system to the view's settings, before its first page loads.
void choose_rendering(WebKitSettings* settings);

}  // namespace qb::platform
