// Idle time from the X11 screen-saver extension; unknown on displays without it.
#include "idle_x11.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace qb::platform {

// Gives nullopt for a null or non-X11 display, when the server lacks the extension, or when the
// query fails. Otherwise it gives the server's idle milliseconds over 1000; for example, 2500 ms
// gives 2.5.
std::optional<double> x11_idle_seconds(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = gdk_x11_display_get_xdisplay(display);
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(x, &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<double> seconds;
  if (XScreenSaverQueryInfo(x, DefaultRootWindow(x), info)) seconds = static_cast<double>(info->idle) / 1000.0;
  // Reached on both the success and the failure path, so the buffer from XScreenSaverAllocInfo is
  // freed exactly once either way.
  XFree(info);
  return seconds;
}

}  // namespace qb::platform
