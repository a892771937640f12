#pragma once
// Idle time from the X11 screen-saver extension.
#include <gdk/gdk.h>

#include <optional>

namespace qb::platform {

// Seconds since the display's last input; nullopt when the display is not X11 or lacks the extension.
std::optional<double> x11_idle_seconds(GdkDisplay* display);

}  // namespace qb::platform
