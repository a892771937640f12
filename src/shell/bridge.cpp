#include "shell/bridge.h"

#include "shell/json_text.h"

#include <exception>

namespace qb {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";
constexpr std::string_view window_label = "main";

}  // namespace

Responder window_responder(platform::CommandReply reply) {
  return Responder([reply = std::move(reply)](CommandAnswer answer) {
    if (answer.ok) {
      reply(true, answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else {
      reply(false, std::move(answer.error));
    }
  });
}

CommandBridge::CommandBridge(const RuntimeAuthority& authority, std::string local_origin, NativeHandler native)
    : authority_(authority), local_origin_(std::move(local_origin)), native_(std::move(native)) {}

void CommandBridge::add_service(ShellService& service) { services_[std::string(service.key())] = &service; }

bool CommandBridge::is_local_page(std::string_view page_uri) const {
  if (page_uri.size() < local_origin_.size() || page_uri.substr(0, local_origin_.size()) != local_origin_)
    return false;
  // The origin must end right there: "qb://localhost.example/" is another origin.
  if (page_uri.size() == local_origin_.size()) return true;
  char next = page_uri[local_origin_.size()];
  return next == '/' || next == '?' || next == '#';
}

void CommandBridge::handle(const std::string& message_json, const std::string& page_uri,
                           Responder answer) const {
  try {
    nlohmann::json message = nlohmann::json::parse(repair_lone_surrogates(message_json), nullptr, false);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      answer.reject("invalid command request");
      return;
    }
    std::string cmd = message["cmd"].get<std::string>();
    if (!sender_key_.empty()) {
      auto sender = message.find("sender");
      if (sender == message.end() || !sender->is_string() || sender->get_ref<const std::string&>() != sender_key_) {
        answer.reject("Command " + cmd + " not allowed from this frame");
        return;
      }
    }
    nlohmann::json args = message.value("args", nlohmann::json::object());
    if (args.is_null()) args = nlohmann::json::object();
    if (!args.is_object()) {
      answer.reject("invalid args for command " + cmd + ": expected an object");
      return;
    }
    if (std::string_view(cmd).substr(0, plugin_prefix.size()) == plugin_prefix) {
      handle_plugin(cmd, args, is_local_page(page_uri), answer);
      return;
    }
    if (!is_local_page(page_uri)) {
      // The native commands are the page's own; a foreign page gets none.
      answer.reject("Command " + cmd + " not allowed from this page");
      return;
    }
    if (!native_ || !native_(cmd, std::move(args), answer)) answer.reject("Command " + cmd + " not found");
  } catch (const std::exception& e) {
    answer.reject(e.what());
  } catch (...) {
    answer.reject("command failed");
  }
}

void CommandBridge::handle_plugin(const std::string& cmd, const nlohmann::json& args, bool local,
                                  const Responder& responder) const {
  AuthorityDecision decision = authority_.check(cmd, window_label, local);
  if (!decision.allowed) {
    responder.reject(decision.error.empty() ? cmd + " not allowed" : decision.error);
    return;
  }
  std::string_view rest = std::string_view(cmd).substr(plugin_prefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) {
    responder.reject("Command " + cmd + " not found");
    return;
  }
  std::string_view key = rest.substr(0, bar);
  std::string command(rest.substr(bar + 1));
  auto it = services_.find(key);
  if (it == services_.end()) {
    responder.reject(not_supported_text(key, command));
    return;
  }
  it->second->handle(command, args, decision.scope, responder);
}

}  // namespace qb
