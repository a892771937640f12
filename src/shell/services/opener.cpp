/*
 * Handles only open_url. The url argument must be text, inside the command's granted scope,
 * non-empty and not starting with '-'; only then is it passed to the injected opener.
 */
#include "shell/services/opener.h"

namespace qb {

void OpenerService::handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
                           Responder responder) {
  if (command != "open_url") {
    responder.reject(not_supported_text(key(), command));
    return;
  }
  ArgReader reader(args, command);
  const std::string* text = reader.text("url");
  if (!reader.ok()) return responder.answer(reader.failure());
  const std::string& url = *text;
  // Without a scope every url is refused; a leading '-' gets the same scope refusal text.
  if (!scope || !url_in_scope(*scope, url) || url.empty() || url[0] == '-') {
    responder.reject(url_scope_refusal(url));
    return;
  }
  std::string error;
  if (!open_(url, error)) {
    responder.reject(error);
    return;
  }
  responder.resolve(nullptr);
}

}  // namespace qb
