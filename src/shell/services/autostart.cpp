/*
 * Maps the page's autostart commands onto the platform entry. is_enabled resolves with a bool;
 * enable and disable resolve with null; any platform error text rejects the call.
 */
#include "shell/services/autostart.h"

#include <variant>

namespace qb {

void AutostartService::handle(const std::string& command, const nlohmann::json&, const UrlScope*, Responder responder) {
  if (command == "is_enabled") {
    auto state = entry_->is_enabled();
    if (auto* error = std::get_if<std::string>(&state)) return responder.reject(*error);
    return responder.resolve(std::get<bool>(state));
  }
  std::optional<std::string> error;
  if (command == "enable") {
    error = entry_->enable();
  } else if (command == "disable") {
    error = entry_->disable();
  } else {
    // Any other command, including ones the manifest lists, is rejected as not supported.
    return responder.reject(not_supported_text(key(), command));
  }
  if (error) return responder.reject(*error);
  responder.resolve(nullptr);
}

}  // namespace qb
