/*
 * Handles the page's event commands. listen records a numbered subscription for an event name,
 * unlisten removes it by number, and emit or emit_to pass the event and its payload to the deliver
 * callback. For these four commands the name is read and checked against a fixed character set
 * first. listener_count reads the subscription table to tell how many subscriptions an event has.
 */
#include "shell/services/event.h"

#include <algorithm>

namespace qb {

bool is_valid_event_name(const std::string& name) {
  // Bytes are tested as unsigned char, so any non-ASCII byte fails: "app:ready/1" passes, while "a
  // b" and the empty name fail.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::size_t EventService::listener_count(const std::string& event) const {
  // The count is a linear scan over every subscription.
  return static_cast<std::size_t>(
      std::count_if(listeners_.begin(), listeners_.end(), [&](const auto& entry) { return entry.second == event; }));
}

void EventService::handle(const std::string& command, const nlohmann::json& args, const UrlScope*,
                          Responder responder) {
  ArgReader reader(args, command);
  std::string event;
  // The name is validated before the command dispatch, so all four commands fail the same way on a
  // missing or bad name; other commands skip this.
  if (command == "listen" || command == "unlisten" || command == "emit" || command == "emit_to") {
    const std::string* name = reader.text("event");
    if (!reader.ok()) return responder.answer(reader.failure());
    event = *name;
    if (!is_valid_event_name(event)) {
      responder.reject("invalid event name: event names may hold only letters, digits, -, /, : and _");
      return;
    }
  }
  if (command == "listen") {
    const nlohmann::json* label = reader.member("windowLabel");
    // An optional windowLabel is wrapped as {"label": ...} for check_window_label, and an empty
    // object is checked without one. When the check rejects, it has already answered the
    // responder.
    if (!check_window_label(label ? nlohmann::json{{"label", *label}} : nlohmann::json::object(), responder)) return;
    // Ids start at 1 and only count up, so a removed id is never handed out again.
    std::uint64_t id = next_id_++;
    listeners_[id] = event;
    responder.resolve(id);
  } else if (command == "unlisten") {
    std::optional<std::uint64_t> id = reader.u64("eventId");
    if (!reader.ok()) return responder.answer(reader.failure());
    // Erasing an unknown id is not an error; unlisten resolves either way.
    listeners_.erase(*id);
    responder.resolve(nullptr);
  } else if (command == "emit" || command == "emit_to") {
    const nlohmann::json* payload = reader.member("payload");
    // emit_to is handled exactly like emit here, and a missing payload is delivered as JSON null.
    deliver_(event, payload ? *payload : nlohmann::json());
    responder.resolve(nullptr);
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

}  // namespace qb
