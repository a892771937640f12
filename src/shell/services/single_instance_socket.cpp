/*
 * Keeps one running instance per socket path. A starting process first tries to send its arguments
 * and working directory, encoded as compact JSON, to an instance already listening on the local
 * socket. Only when nobody listens does it become the listener itself. The listener decodes each
 * incoming message and passes the well-formed ones to on_hand_off; malformed messages are dropped.
 */
#include "shell/services/single_instance_socket.h"

#include <nlohmann/json.hpp>

namespace qb {

std::string encode_hand_off(const HandOff& hand_off) {
  // The replace handler turns invalid UTF-8 in arguments into U+FFFD instead of throwing; -1
  // selects the compact form and false leaves non-ASCII unescaped.
  return nlohmann::json{{"argv", hand_off.argv}, {"cwd", hand_off.cwd}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool decode_hand_off(const std::string& message, HandOff& out) {
  // Parsing without exceptions gives a discarded value on bad JSON, which the object check below
  // rejects.
  nlohmann::json value = nlohmann::json::parse(message, nullptr, false);
  if (!value.is_object()) return false;
  auto argv = value.find("argv");
  auto cwd = value.find("cwd");
  if (argv == value.end() || !argv->is_array() || cwd == value.end() || !cwd->is_string()) return false;
  HandOff decoded;
  for (const auto& arg : *argv) {
    if (!arg.is_string()) return false;
    decoded.argv.push_back(arg.get<std::string>());
  }
  decoded.cwd = cwd->get<std::string>();
  // out is written only after every element has been checked, so a rejected message leaves it
  // untouched.
  out = std::move(decoded);
  return true;
}

std::string single_instance_socket_path(const std::string& runtime_dir, const std::string& identifier) {
  return runtime_dir + "/" + identifier + ".instance";
}

SingleInstance::Outcome SingleInstance::acquire(const std::string& socket_path, const HandOff& own,
                                                std::function<void(HandOff)> on_hand_off,
                                                std::unique_ptr<SingleInstance>& out, std::string& error) {
  // Two tries: a first instance may be starting at this very moment.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (platform::local_socket_send(socket_path, encode_hand_off(own))) {
      case platform::SendResult::delivered:
        return Outcome::handed_off;
      case platform::SendResult::failed:
        error = "the running instance did not answer on " + socket_path;
        return Outcome::failed;
      case platform::SendResult::nobody_listening:
        break;
    }
    // Listening can fail when another instance took the path between the send and here; the loop
    // then sends to it once more. After two failed rounds, error holds what the last listen
    // attempt wrote.
    auto server = platform::local_socket_listen(
        socket_path,
        [on_hand_off](std::string message) {
          HandOff hand_off;
          if (decode_hand_off(message, hand_off)) on_hand_off(std::move(hand_off));
        },
        error);
    if (server) {
      out = std::unique_ptr<SingleInstance>(new SingleInstance());
      out->server_ = std::move(server);
      return Outcome::primary;
    }
  }
  return Outcome::failed;
}

}  // namespace qb
