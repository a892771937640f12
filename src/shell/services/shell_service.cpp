/*
 * Helpers shared by services: the refusal text for commands this host does not provide, and the
 * window label check.
 */
#include "shell/services/shell_service.h"

namespace qb {

std::string not_supported_text(std::string_view key, std::string_view command) {
  return "plugin:" + std::string(key) + "|" + std::string(command) + " is not supported here";
}

bool check_window_label(const nlohmann::json& args, const Responder& responder) {
  const nlohmann::json* label = ArgReader(args, "").member("label");
  // An absent label passes; a present one must be exactly the string "main". On false the
  // responder has already been rejected.
  if (label && !(label->is_string() && *label == "main")) {
    responder.reject("window not found");
    return false;
  }
  return true;
}

}  // namespace qb
