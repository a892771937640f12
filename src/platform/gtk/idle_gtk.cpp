// The session's idle time from whatever can tell it. Outside a Wayland session
// the X server counts the input of the whole session. In a Wayland session
// (also under Xwayland, whose count misses the input that goes to Wayland
// clients) the session's monitors on D-Bus come first, since they count from
// the session's start; then the compositor's idle protocol; Xwayland's count
// last. Each source is made at the first question and kept.
#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

#include "platform/idle.h"
#include "idle_dbus.h"
#include "idle_wayland.h"
#include "idle_x11.h"

namespace qb::platform {
namespace {

bool wayland_session(GdkDisplay* display) {
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) return true;
  const char* name = g_getenv("WAYLAND_DISPLAY");
  return name && *name;
}

// nullptr without a session bus. Held for the life of the process, as the bus is.
SessionIdleMonitors* session_monitors() {
  static SessionIdleMonitors* monitors = []() -> SessionIdleMonitors* {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return nullptr;
    auto* made = new SessionIdleMonitors(bus);
    g_object_unref(bus);
    return made;
  }();
  return monitors;
}

// nullptr when the compositor offers no idle protocol, which it does not gain later.
WaylandIdle* compositor_idle() {
  static WaylandIdle* idle = WaylandIdle::connect().release();
  return idle;
}

}  // namespace

std::optional<double> system_idle_seconds() {
  GdkDisplay* display = gdk_display_get_default();
  bool wayland = wayland_session(display);
  if (!wayland) {
    if (std::optional<double> seconds = x11_idle_seconds(display)) return seconds;
  }
  if (SessionIdleMonitors* monitors = session_monitors()) {
    if (std::optional<double> seconds = monitors->seconds()) return seconds;
  }
  if (!wayland) return std::nullopt;
  if (WaylandIdle* idle = compositor_idle()) {
    if (std::optional<double> seconds = idle->seconds()) return seconds;
  }
  return x11_idle_seconds(display);
}

}  // namespace qb::platform
