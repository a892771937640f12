/*
 * Turns the page's notify commands into desktop notifications through a NotificationServer held in
 * a shared State. notify reads and cleans the arguments. Without a group it shows the notification
 * directly. With a group it goes through show_in_group, which lets one notification per group be
 * in flight, keeps only the newest one waiting, and passes the server's returned id as replaces_id
 * for the next. Server callbacks hold only a weak pointer to State, so a callback that arrives
 * after the service is gone does nothing. make_room bounds the group table by evicting the least
 * recently used idle group.
 */
#include "shell/services/desktop_notification_service.h"

#include "shell/services/notification_text.h"

namespace qb {
namespace {

// Both show paths answer through this: null on success, the server's error text otherwise.
void answer(const Responder& responder, const ShownNotification& shown) {
  if (shown.ok()) {
    responder.resolve(nullptr);
  } else {
    responder.reject(shown.error);
  }
}

}  // namespace

DesktopNotificationService::DesktopNotificationService(std::unique_ptr<NotificationServer> server)
    : state_(std::make_shared<State>()) {
  state_->server = std::move(server);
}

void DesktopNotificationService::handle(const std::string& command, const nlohmann::json& args, const UrlScope*,
                                        Responder responder) {
  if (command == "notify") {
    notify(args, std::move(responder));
  } else if (command == "is_permission_granted") {
    // The server answers asynchronously, so the responder is copied into the callback and resolved
    // there.
    state_->server->is_available([responder](bool available) { responder.resolve(available); });
  } else if (command == "request_permission") {
    // Nothing to ask the user here: the desktop shows what reaches its server.
    state_->server->is_available([responder](bool available) { responder.resolve(available ? "granted" : "denied"); });
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

void DesktopNotificationService::notify(const nlohmann::json& args, Responder responder) {
  ArgReader reader(args, "notify");
  const std::string* title = reader.text("title");
  std::string body = reader.optional_text("body").value_or("");
  bool silent = reader.optional_bool("silent").value_or(false);
  // A group is a text or a whole number; either names the same group as its text.
  std::string group;
  // An integer group is turned into its text with dump, so group 7 and group "7" land on the same
  // entry.
  if (const nlohmann::json* id = reader.member("group"); id && id->is_number_integer()) {
    group = id->dump();
  } else {
    group = reader.optional_text("group").value_or("");
  }
  // Failures are collected by the reader and checked once here, before title is dereferenced
  // below.
  if (!reader.ok()) return responder.answer(reader.failure());

  ServerNotification notification;
  notification.title = clean_notification_text(*title, notification_title_max_chars);
  notification.body = clean_notification_text(body, notification_body_max_chars);
  notification.silent = silent;
  // An absent group and an empty group both skip grouping, so such a notification replaces
  // nothing.
  if (group.empty()) {
    state_->server->show(notification, [responder](const ShownNotification& shown) { answer(responder, shown); });
    return;
  }
  // The key is cleaned with the title limit, so two group names that become equal after cleaning
  // share one group.
  show_in_group(state_, clean_notification_text(group, notification_title_max_chars), std::move(notification),
                std::move(responder));
}

void DesktopNotificationService::show_in_group(const std::shared_ptr<State>& state, const std::string& group_key,
                                               ServerNotification notification, Responder responder) {
  // Room is made only for a key not yet present, before operator[] inserts it; an existing group
  // is never evicted here.
  if (!state->groups.count(group_key)) make_room(*state);
  Group& group = state->groups[group_key];
  // The counter only grows, so make_room can pick the group used longest ago by its smallest
  // stamp.
  group.last_used = ++state->clock;
  // While a show is pending, the new notification cannot yet know the id it must replace, so it
  // waits instead.
  if (group.in_flight) {
    // The waiting one would be replaced at once: it counts as shown.
    if (group.waiting) group.waiting->responder.resolve(nullptr);
    group.waiting = Waiting{std::move(notification), std::move(responder)};
    return;
  }
  group.in_flight = true;
  // A group whose shows have all failed still has last_id 0, the value group_notification_id
  // treats as none.
  notification.replaces_id = group.last_id;
  std::weak_ptr<State> weak = state;
  // The callback holds a weak pointer, so it does nothing once the service and its State are
  // destroyed, and it finds the group again by key.
  state->server->show(notification, [weak, group_key, responder](const ShownNotification& shown) {
    auto state = weak.lock();
    if (!state) return;
    std::optional<Waiting> next;
    if (auto it = state->groups.find(group_key); it != state->groups.end()) {
      // A failed show keeps the previous id, so the next one still replaces the last notification
      // that did show.
      if (shown.ok()) it->second.last_id = shown.id;
      it->second.in_flight = false;
      // The waiting one is taken out and in_flight cleared before answering, so the call below
      // starts it at once instead of queueing it again.
      next = std::move(it->second.waiting);
      it->second.waiting.reset();
    }
    answer(responder, shown);
    if (next) show_in_group(state, group_key, std::move(next->notification), std::move(next->responder));
  });
}

void DesktopNotificationService::make_room(State& state) {
  // Nothing is evicted until the table holds max_groups (256) entries.
  if (state.groups.size() < max_groups) return;
  auto oldest = state.groups.end();
  for (auto it = state.groups.begin(); it != state.groups.end(); ++it) {
    // In-flight groups are skipped because their callbacks look them up; if every group is in
    // flight, nothing is removed and the table grows past the limit.
    if (it->second.in_flight) continue;
    if (oldest == state.groups.end() || it->second.last_used < oldest->second.last_used) oldest = it;
  }
  if (oldest != state.groups.end()) state.groups.erase(oldest);
}

std::unique_ptr<DesktopNotificationService> make_desktop_notification_service(const std::string& identifier,
                                                                              const RgbaImage* icon) {
  NotificationServerOptions options;
  // The sender name is fixed; the identifier serves as both icon name and desktop entry.
  options.app_name = "소르바네홀드";
  options.app_icon = identifier;
  options.desktop_entry = identifier;
  if (icon) options.icon_image = *icon;
  return std::make_unique<DesktopNotificationService>(make_session_notification_server(std::move(options)));
}

std::optional<std::uint32_t> DesktopNotificationService::group_notification_id(const std::string& group) const {
  auto it = state_->groups.find(group);
  // An id of 0 means no notification of this group has been shown successfully.
  if (it == state_->groups.end() || it->second.last_id == 0) return std::nullopt;
  return it->second.last_id;
}

}  // namespace qb
