#pragma once
// Idle time from the compositor's idle-notify protocol (ext-idle-notify-v1, or
// KDE's older org_kde_kwin_idle), over a Wayland connection of its own.
#include <glib.h>

#include <memory>
#include <optional>

struct wl_display;

namespace qb::platform {

class WaylandIdle {
 public:
  // How long the seat must go without input before the compositor says so.
  static constexpr unsigned timeout_ms = 1000;

  // Connects to the compositor that WAYLAND_DISPLAY names (`display_name` when
  // given); nullptr when there is none, or it offers no idle protocol or seat.
  static std::unique_ptr<WaylandIdle> connect(const char* display_name = nullptr);
  ~WaylandIdle();
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  // Seconds without input on the seat; nullopt once the connection is lost.
  std::optional<double> seconds();

  // The protocol's objects and what they last said; named here for their listeners.
  struct Protocol;

 private:
  explicit WaylandIdle(wl_display* display);
  bool start();
  // Reads and handles what the compositor has sent, without waiting.
  void pump();
  void lose();
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);

  wl_display* display_;
  std::unique_ptr<Protocol> protocol_;
  guint watch_ = 0;
  bool lost_ = false;
};

}  // namespace qb::platform
