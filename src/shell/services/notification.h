#pragma once
// System notifications for the page. A room's later notification replaces its
// earlier one: the server's id is kept per group.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/desktop_notifications.h"
#include "shell/services/shell_service.h"

namespace qb {

// The body as text for the server's markup: & < > ' " escaped.
std::string escape_notification_markup(const std::string& text);

class NotificationService : public ShellService {
 public:
  using Sender = std::function<void(const platform::DesktopNotification&, platform::NotifyDone)>;
  NotificationService(std::string app_name, Sender send) : app_name_(std::move(app_name)), send_(std::move(send)) {}

  std::string_view key() const override { return "notification"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  struct Pending {
    platform::DesktopNotification notification;
    Responder responder;
  };
  struct Group {
    std::uint32_t id = 0;
    bool in_flight = false;
    std::optional<Pending> next;  // only the newest waits: it replaces the others anyway
  };

  void notify(const nlohmann::json& args, Responder& responder);
  void send(const std::string& group, Pending pending);

  std::string app_name_;
  Sender send_;
  std::map<std::string, Group> groups_;
};

}  // namespace qb
