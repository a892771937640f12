#pragma once
// Desktop notifications of the session's notification server.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qb::platform {

struct DesktopNotification {
  std::string app_name;
  std::string summary;
  std::string body;            // already escaped for the server's markup
  std::uint32_t replaces_id = 0;  // 0: a new notification
  bool suppress_sound = false;
};

// Called on the main thread: the server's id for the notification, or nullopt
// with the reason.
using NotifyDone = std::function<void(std::optional<std::uint32_t> id, std::string error)>;

// Sends without blocking the main thread. Main thread only.
void send_desktop_notification(const DesktopNotification& notification, NotifyDone done);

}  // namespace qb::platform
