#include "shell/services/process.h"

namespace qb {

void ProcessService::handle(const std::string& command, const nlohmann::json&, const UrlScope*, Responder responder) {
  if (command != "restart") {
    responder.reject(not_supported_text(key(), command));
    return;
  }
  hooks_.exit_hook();
  // The listener stays until the process ends; the new process waits for
  // that rather than handing its arguments to this one.
  hooks_.instance_leaving(true);
  std::string error;
  if (!hooks_.start_again(error)) {
    hooks_.instance_leaving(false);
    responder.reject("cannot restart: " + error);
    return;
  }
  responder.resolve(nullptr);
  hooks_.exit(0);
}

}  // namespace qb
