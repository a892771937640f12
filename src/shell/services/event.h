#pragma once
// Host events: the page announces its subscriptions, and page or host emit
// events that reach the page's listeners.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "shell/services/shell_service.h"

namespace qb {

class EventService : public ShellService {
 public:
  // deliver: sends one event to the page (main thread).
  explicit EventService(std::function<void(const std::string&, const nlohmann::json&)> deliver)
      : deliver_(std::move(deliver)) {}

  std::string_view key() const override { return "event"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

  // Application-wide emit from the host.
  void emit(const std::string& event, const nlohmann::json& payload) { deliver_(event, payload); }

  std::size_t listener_count(const std::string& event) const;

 private:
  std::function<void(const std::string&, const nlohmann::json&)> deliver_;
  std::map<std::uint64_t, std::string> listeners_;
  std::uint64_t next_id_ = 1;
};

// Event names: letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(const std::string& name);

}  // namespace qb
