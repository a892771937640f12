#include "shell/services/process.h"

namespace qb {

void ProcessService::handle(const std::string& command, const nlohmann::json&, const UrlScope*, Responder responder) {
  if (command != "restart") {
    responder.reject(not_supported_text(key(), command));
    return;
  }
  hooks_.exit_hook();
  // Released first: a new process that found the lock held would hand its
  // arguments over and end.
  hooks_.release_instance();
  std::string error;
  if (!hooks_.start_again(error)) {
    responder.reject("cannot restart: " + error);
    return;
  }
  responder.resolve(nullptr);
  hooks_.exit(0);
}

}  // namespace qb
