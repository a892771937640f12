// The desktop's notification server. Both calls answer later on the main
// loop, never from inside the call, and never block it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/rgba_image.h"

namespace qb {

struct ServerNotification {
  std::string title;  // plain text, valid UTF-8
  std::string body;   // plain text, valid UTF-8; escaped here where the server reads markup
  bool silent = false;
  std::uint32_t replaces_id = 0;  // the server's id of the notification to replace; 0 for a new one
};

struct ShownNotification {
  std::uint32_t id = 0;  // the server's id, for a later replaces_id
  std::string error;     // empty when shown
  bool ok() const { return error.empty(); }
};

class NotificationServer {
 public:
  virtual ~NotificationServer() = default;
  virtual void show(const ServerNotification& notification, std::function<void(ShownNotification)> done) = 0;
  // Whether a notification server answers now.
  virtual void is_available(std::function<void(bool)> done) = 0;
};

struct NotificationServerOptions {
  std::string app_name;                 // shown by the server as the sender
  std::string app_icon;                 // icon name or file URI; may be empty
  std::string desktop_entry;            // the desktop file's name without ".desktop"; may be empty
  std::optional<RgbaImage> icon_image;  // sent as the notification's image when present
};

// org.freedesktop.Notifications on the session bus.
std::unique_ptr<NotificationServer> make_session_notification_server(NotificationServerOptions options);

}  // namespace qb
