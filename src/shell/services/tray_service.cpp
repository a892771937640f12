/*
 * Answers get_by_id with the id only when it is "main" and the icon callback reports the icon
 * present; otherwise it gives null. A missing or non-text id is answered with the reader's
 * failure.
 */
#include "shell/services/tray_service.h"

namespace qb {

void TrayService::handle(const std::string& command, const nlohmann::json& args, const UrlScope*, Responder responder) {
  if (command != "get_by_id") return responder.reject(not_supported_text(key(), command));
  ArgReader reader(args, command);
  const std::string* id = reader.text("id");
  if (!reader.ok()) return responder.answer(reader.failure());
  responder.resolve(*id == "main" && has_icon_() ? nlohmann::json(*id) : nlohmann::json(nullptr));
}

}  // namespace qb
