#pragma once
// What the launcher of this process gave it so that its window may take the focus: on Wayland
// only a token the compositor issued to the launcher lets a program come to the front, and on
// X11 the window manager weighs the time the launch began.
#include <string>

namespace qb::platform {

struct LaunchActivation {
  std::string activation_token;  // Wayland's xdg-activation token (XDG_ACTIVATION_TOKEN)
  std::string startup_id;        // the startup notification id (DESKTOP_STARTUP_ID); "_TIME<n>" in it is the launch's
                                 // X server time, and on Wayland it may hold the activation token instead
  bool empty() const { return activation_token.empty() && startup_id.empty(); }
};

// Reads what the launcher put into this process's environment. The activation token is unset, so
// that no program this one starts takes it for its own; the startup id stays for the toolkit, which
// takes it (and unsets it) when it opens the display. Call it before any other thread runs.
LaunchActivation take_launch_activation();

}  // namespace qb::platform
