#pragma once
// The command bridge: each page request {cmd, args} goes through the
// authority to a shell service ("plugin:" names) or to the native commands.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/main_window.h"
#include "shell/definition/authority.h"
#include "shell/services/shell_service.h"

namespace qb {

class CommandBridge {
 public:
  // native: hands a non-"plugin:" request on; false means the name is unknown.
  using NativeHandler = std::function<bool(std::string name, nlohmann::json args, Responder responder)>;

  // local_origin: the page origin of the embedded files, e.g. "qb://localhost".
  CommandBridge(const RuntimeAuthority& authority, std::string local_origin, NativeHandler native);

  void add_service(ShellService& service);
  // Once set, only messages that carry this key are taken: those of the frame that runs the
  // internals script, the app's own main frame. A frame embedded in the page never has it.
  void set_sender_key(std::string key) { sender_key_ = std::move(key); }

  // message_json: the page's {cmd, args}, wiped once read; page_uri: the calling
  // page's URL. Answers through the responder exactly once (it drops any later
  // answer); never throws.
  void handle(std::string message_json, const std::string& page_uri, const Responder& responder) const;

  bool is_local_page(std::string_view page_uri) const;

 private:
  void handle_plugin(const std::string& cmd, const nlohmann::json& args, bool local, const Responder& responder) const;

  const RuntimeAuthority& authority_;
  std::string local_origin_;
  NativeHandler native_;
  std::string sender_key_;
  std::map<std::string, ShellService*, std::less<>> services_;
};

// A responder whose answer goes to the window's reply as text: the value as
// JSON, or the error text.
Responder window_responder(platform::CommandReply reply);

}  // namespace qb
