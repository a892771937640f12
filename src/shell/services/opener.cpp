#include "shell/services/opener.h"

namespace qb {

void OpenerService::handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
                           Responder responder) {
  if (command != "open_url") {
    responder.reject(not_supported_text(key(), command));
    return;
  }
  std::string url;
  if (!take_string(args, "url", url, responder)) return;
  if (!scope || !url_in_scope(*scope, url) || url.empty() || url[0] == '-') {
    responder.reject(url_scope_refusal(url));
    return;
  }
  // One argv element, no shell: the URL cannot become a second argument or a command.
  std::string error;
  if (!launch_({"xdg-open", url}, error)) {
    responder.reject(error);
    return;
  }
  responder.resolve(nullptr);
}

}  // namespace qb
