// Desktop notifications on Windows: the notification-area icon's own
// notification (Shell_NotifyIconW with NIF_INFO), which Windows 10 and later
// show as a toast. It needs the tray icon; without one none is shown.
#include "platform/notification_server.h"
#include "platform/main_loop.h"
#include "platform/win32/notification_tray_win32.h"

namespace qb {
namespace {

class TrayNotificationServer : public NotificationServer {
 public:
  void show(const ServerNotification& notification, std::function<void(ShownNotification)> done) override {
    ShownNotification shown;
    if (win32::Win32Tray* tray = win32::notification_tray()) {
      if (auto error = tray->show_notification(notification.title, notification.body, notification.silent)) {
        shown.error = *error;
      } else {
        shown.id = ++last_id_;
      }
    } else {
      shown.error = "no notification-area icon to show the notification from";
    }
    platform::post_to_main([done = std::move(done), shown] { done(shown); });
  }
  void is_available(std::function<void(bool)> done) override {
    bool available = win32::notification_tray() != nullptr;
    platform::post_to_main([done = std::move(done), available] { done(available); });
  }

 private:
  std::uint32_t last_id_ = 0;
};

}  // namespace

std::unique_ptr<NotificationServer> make_session_notification_server(NotificationServerOptions) {
  return std::make_unique<TrayNotificationServer>();
}

}  // namespace qb
