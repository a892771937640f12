#pragma once
// Desktop notifications for the page. A notification with a group replaces
// the group's previous one; while one of a group is on its way to the
// server, a later one of that group waits for its id (only the newest waits).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/notification_server.h"
#include "shell/services/shell_service.h"

namespace qb {

class DesktopNotificationService : public ShellService {
 public:
  // Groups remembered at most; the oldest idle one goes first.
  static constexpr std::size_t max_groups = 256;

  explicit DesktopNotificationService(std::unique_ptr<NotificationServer> server);

  std::string_view key() const override { return "notification"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

  // The server's id of the group's last shown notification, if any.
  std::optional<std::uint32_t> group_notification_id(const std::string& group) const;

 private:
  struct Waiting {
    ServerNotification notification;
    Responder responder;
  };
  struct Group {
    std::uint32_t last_id = 0;
    std::uint64_t last_used = 0;
    bool in_flight = false;
    std::optional<Waiting> waiting;
  };
  struct State {
    std::unique_ptr<NotificationServer> server;
    std::map<std::string, Group> groups;
    std::uint64_t clock = 0;
  };

  void notify(const nlohmann::json& args, Responder responder);
  static void show_in_group(const std::shared_ptr<State>& state, const std::string& group,
                            ServerNotification notification, Responder responder);
  static void make_room(State& state);

  std::shared_ptr<State> state_;
};

// The service over the desktop's notification server, sent as "소르바네홀드"
// with the application's identifier as icon name and desktop entry, and the
// window icon as image when there is one.
std::unique_ptr<DesktopNotificationService> make_desktop_notification_service(const std::string& identifier,
                                                                              const RgbaImage* icon);

}  // namespace qb
