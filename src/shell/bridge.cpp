/*
 * Routes JSON command messages from the web view to handlers. handle parses each message into
 * wiping storage, rejects frames without the sender key and arguments that are not an object, and
 * then splits on the "plugin:" prefix. Plugin commands are checked by RuntimeAuthority and
 * dispatched to the service whose key precedes '|'. Other commands go to the native handler, and
 * only from the local origin. window_responder turns each CommandAnswer into the platform reply.
 */
#include "shell/bridge.h"

#include "base/json_text.h"
#include "base/wiped_json.h"

#include <exception>

namespace qb {
namespace {

// Plugin commands have the form "plugin:<key>|<command>": "plugin:store|get" gives key "store" and
// command "get".
constexpr std::string_view plugin_prefix = "plugin:";
constexpr std::string_view window_label = "main";

// Zeros a text's bytes, or a JSON value's strings, when the scope ends.
struct WipeOnExit {
  explicit WipeOnExit(std::string& t) : text_ref(&t) {}
  // Moved text is owned by the member text, and text_ref points at it. Copying is deleted because
  // a copy would point into another object.
  explicit WipeOnExit(std::string&& t) : text(std::move(t)), text_ref(&text) {}
  explicit WipeOnExit(nlohmann::json& v) : value(&v) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() {
    if (text_ref) wipe_bytes(text_ref->data(), text_ref->size());
    if (value) wipe_strings(*value);
  }
  std::string text;
  std::string* text_ref = nullptr;
  nlohmann::json* value = nullptr;
};

}  // namespace

Responder window_responder(platform::CommandReply reply) {
  return Responder([reply = std::move(reply)](CommandAnswer answer) {
    if (answer.ok) {
      // Secret values are serialised through wiped_dump. Other values are dumped compactly, with
      // invalid UTF-8 replaced so that dumping does not throw.
      reply(true, answer.secret ? wiped_dump(answer.value)
                                : answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else {
      reply(false, std::move(answer.error));
    }
  });
}

CommandBridge::CommandBridge(const RuntimeAuthority& authority, std::string local_origin, NativeHandler native)
    : authority_(authority), local_origin_(std::move(local_origin)), native_(std::move(native)) {}

// A second service with the same key replaces the first.
void CommandBridge::add_service(ShellService& service) { services_[std::string(service.key())] = &service; }

bool CommandBridge::is_local_page(std::string_view page_uri) const { return url_has_origin(page_uri, local_origin_); }

void CommandBridge::handle(std::string message_json, const std::string& page_uri, const Responder& answer) const {
  // A message may carry the session token: every copy made of it here is
  // wiped before release, whichever way the request ends.
  WipeOnExit wipe_message(message_json);
  nlohmann::json args;
  WipeOnExit wipe_args(args);
  try {
    // Lone surrogates are repaired before parsing, and the repaired copy is wiped as well.
    WipeOnExit repaired(repair_lone_surrogates(message_json));
    WipedJson message = parse_wiped(repaired.text);
    auto cmd_member = message.is_object() ? message.find("cmd") : message.end();
    if (cmd_member == message.end() || !cmd_member->is_string()) {
      answer.reject("invalid command request");
      return;
    }
    const auto& cmd_text = cmd_member->get_ref<const WipedText&>();
    std::string cmd(cmd_text.data(), cmd_text.size());
    // An empty sender key turns the frame check off.
    if (!sender_key_.empty()) {
      auto sender = message.find("sender");
      if (sender == message.end() || !sender->is_string() ||
          std::string_view(sender->get_ref<const WipedText&>()) != sender_key_) {
        answer.reject("Command " + cmd + " not allowed from this frame");
        return;
      }
    }
    auto args_member = message.find("args");
    if (args_member != message.end() && !args_member->is_null()) {
      if (!args_member->is_object()) {
        answer.reject("invalid args for command " + cmd + ": expected an object");
        return;
      }
      // Copied into args, which wipe_args clears on exit.
      args = nlohmann::json(*args_member);
    } else {
      // Missing or null args become an empty object.
      args = nlohmann::json::object();
    }
    // Plugin commands are checked even from foreign pages, and the authority receives the local
    // flag.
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
  // The authority checks the whole command before its key is split out. The decision's scope
  // travels to the service.
  AuthorityDecision decision = authority_.check(cmd, window_label, local);
  if (!decision.allowed) {
    responder.reject(decision.error.empty() ? cmd + " not allowed" : decision.error);
    return;
  }
  std::string_view rest = std::string_view(cmd).substr(plugin_prefix.size());
  auto bar = rest.find('|');
  // Without a '|' there is no service key, so the command counts as unknown.
  if (bar == std::string_view::npos) {
    responder.reject("Command " + cmd + " not found");
    return;
  }
  std::string_view key = rest.substr(0, bar);
  std::string command(rest.substr(bar + 1));
  auto it = services_.find(key);
  if (it == services_.end()) {
    // An unregistered key gets the not-supported text, not "not found".
    responder.reject(not_supported_text(key, command));
    return;
  }
  it->second->handle(command, args, decision.scope, responder);
}

}  // namespace qb
