/*
 * Answers the page's notification commands by building a desktop notification from the arguments
 * and handing it to the injected sender. A group allows at most one send in flight and one waiting
 * notification. notify checks the title and body and escapes the body. It then sends at once when
 * there is no group, or parks the notification behind a send already in flight for that group.
 * send marks the group busy and asks to replace the group's last server id. Its completion
 * callback answers the page, records the new id, clears the busy flag and sends whatever waited
 * meanwhile. Entries of groups_ are created on first use.
 */
#include "shell/services/notification.h"

namespace qb {

std::string escape_notification_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Escaping byte by byte is enough for UTF-8: multibyte sequences never contain these ASCII
  // bytes, so they pass through unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&#39;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void NotificationService::handle(const std::string& command, const nlohmann::json& args, const UrlScope*,
                                 Responder responder) {
  if (command == "notify") {
    notify(args, responder);
  } else if (command == "is_permission_granted") {
    // The desktop asks nothing before a program may notify.
    responder.resolve(true);
  } else if (command == "request_permission") {
    responder.resolve("granted");
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

void NotificationService::notify(const nlohmann::json& args, Responder& responder) {
  Pending pending{{}, responder};
  if (!take_string(args, "title", pending.notification.summary, responder)) return;
  auto body = args.find("body");
  // An absent or null body becomes an empty body; any other non-string type is refused before
  // anything is sent.
  if (body != args.end() && !body->is_null() && !body->is_string()) {
    responder.reject("invalid argument `body`: expected a string");
    return;
  }
  pending.notification.app_name = app_name_;
  pending.notification.body = escape_notification_markup(body != args.end() && body->is_string() ? body->get<std::string>() : "");
  auto silent = args.find("silent");
  // Only a JSON true suppresses sound; a missing, non-boolean or false value leaves it on.
  pending.notification.suppress_sound = silent != args.end() && silent->is_boolean() && silent->get<bool>();
  auto group = args.find("group");
  // A group that is not a string counts as no group.
  if (group == args.end() || !group->is_string()) {
    send(std::string(), std::move(pending));  // no group: always a new notification
    return;
  }
  Group& state = groups_[group->get<std::string>()];
  if (state.in_flight) {
    // When one notification already waits, its caller is answered with null and the new one takes
    // its place, so at most one waits per group.
    if (state.next) state.next->responder.resolve(nullptr);  // replaced before it was shown
    state.next = std::move(pending);
    return;
  }
  send(group->get<std::string>(), std::move(pending));
}

void NotificationService::send(const std::string& group, Pending pending) {
  bool grouped = !group.empty();
  if (grouped) {
    Group& state = groups_[group];
    // replaces_id stays 0 until the server has answered this group once; after that each send asks
    // to replace the last id returned.
    pending.notification.replaces_id = state.id;
    state.in_flight = true;
  }
  Responder responder = pending.responder;
  // group and responder are captured by value because pending is moved into the sender and this
  // call's arguments are gone when the callback runs.
  send_(pending.notification, [this, group, grouped, responder](std::optional<std::uint32_t> id, std::string error) {
    if (id) {
      responder.resolve(nullptr);
    } else {
      responder.reject(error);
    }
    if (!grouped) return;
    Group& state = groups_[group];
    state.in_flight = false;
    // On failure the previous id is kept, so the next send still targets the last notification
    // that was shown.
    if (id) state.id = *id;
    if (state.next) {
      Pending next = std::move(*state.next);
      state.next.reset();
      // The waiting notification goes out only now, so its replaces_id is the id just recorded.
      send(group, std::move(next));
    }
  });
}

}  // namespace qb
