#pragma once
// Idle time from the session bus: GNOME's idle monitor, then the freedesktop
// screen saver's session idle time.
#include <gio/gio.h>

#include <memory>
#include <optional>
#include <vector>

namespace qb::platform {

// Asks the session's idle monitors in turn, each with a short timeout, on the
// main thread. A monitor whose name has no owner costs nothing (the names are
// watched, so one that appears later is found); one that refuses is not asked
// again while its name keeps that owner, and one too slow to answer is left
// alone for a while.
class SessionIdleMonitors {
 public:
  static constexpr int default_timeout_ms = 250;

  explicit SessionIdleMonitors(GDBusConnection* bus, int timeout_ms = default_timeout_ms);
  ~SessionIdleMonitors();
  SessionIdleMonitors(const SessionIdleMonitors&) = delete;
  SessionIdleMonitors& operator=(const SessionIdleMonitors&) = delete;

  // Seconds from the first monitor that answers; nullopt when none does.
  std::optional<double> seconds();

 private:
  struct Monitor;
  GDBusConnection* bus_;
  int timeout_ms_;
  std::vector<std::unique_ptr<Monitor>> monitors_;
};

}  // namespace qb::platform
