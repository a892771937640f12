/*
 * Turns a start's arguments, working directory and launch texts into one JSON message and back,
 * and decides at start-up who owns the socket. acquire sends its own message first. Delivery means
 * another instance took it. Nobody listening means this process tries to listen. A leaving or
 * racing holder means wait and retry until 15 seconds pass or two sends fail. Only the listening
 * server is kept, inside a SingleInstance.
 */
#include "shell/single_instance/instance_socket.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <thread>

namespace qb {
namespace {

// Tokens and startup ids are short printable texts; anything else is not passed on to the window system.
bool usable_launch_text(const std::string& text) {
  if (text.empty() || text.size() > max_launch_text) return false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so UTF-8 text is kept; only ASCII control bytes and DEL are
    // refused.
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::string launch_text(const nlohmann::json& message, const char* key) {
  auto value = message.find(key);
  if (value == message.end() || !value->is_string()) return {};
  std::string text = value->get<std::string>();
  return usable_launch_text(text) ? text : std::string();
}

}  // namespace

std::string encode_hand_off(const HandOff& hand_off) {
  nlohmann::json message{{"argv", hand_off.argv}, {"cwd", hand_off.cwd}};
  if (usable_launch_text(hand_off.launch.activation_token))
    message["activation_token"] = hand_off.launch.activation_token;
  if (usable_launch_text(hand_off.launch.startup_id)) message["startup_id"] = hand_off.launch.startup_id;
  // The replace handler turns invalid UTF-8 in argv or cwd into replacement characters instead of
  // throwing.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HandOff fit_hand_off(HandOff hand_off, std::size_t max_bytes) {
  if (encode_hand_off(hand_off).size() <= max_bytes) return hand_off;
  hand_off.cwd.clear();
  // Trace: cwd is dropped first. Then argv with more than two entries, or with two that still do
  // not fit, shrinks to the program path. A path that still does not fit is dropped too.
  if (hand_off.argv.size() > 2 || encode_hand_off(hand_off).size() > max_bytes) hand_off.argv.resize(1);
  if (encode_hand_off(hand_off).size() > max_bytes) hand_off.argv.clear();
  return hand_off;
}

bool decode_hand_off(const std::string& message, HandOff& out) {
  nlohmann::json value = nlohmann::json::parse(message, nullptr, false);
  if (!value.is_object()) return false;
  auto argv = value.find("argv");
  auto cwd = value.find("cwd");
  if (argv == value.end() || !argv->is_array() || cwd == value.end() || !cwd->is_string()) return false;
  HandOff decoded;
  for (const auto& arg : *argv) {
    // One non-text argument rejects the whole message, and out is only assigned once everything
    // has been read.
    if (!arg.is_string()) return false;
    decoded.argv.push_back(arg.get<std::string>());
  }
  decoded.cwd = cwd->get<std::string>();
  decoded.launch.activation_token = launch_text(value, "activation_token");
  decoded.launch.startup_id = launch_text(value, "startup_id");
  out = std::move(decoded);
  return true;
}

std::string single_instance_socket_path(const std::string& runtime_dir, const std::string& identifier) {
  // For example "/tmp/rt" and "app" give "/tmp/rt/app.instance".
  return runtime_dir + "/" + identifier + ".instance";
}

SingleInstance::Outcome SingleInstance::acquire(const std::string& socket_path, const HandOff& own,
                                                const std::function<void(HandOff)>& on_hand_off,
                                                std::unique_ptr<SingleInstance>& out, std::string& error) {
  using clock = std::chrono::steady_clock;
  // Encoded once, already cut to the socket's message limit, and resent unchanged on each try.
  const std::string message = encode_hand_off(fit_hand_off(own, platform::local_socket_max_message));
  // An instance that is ending (a restart) or just starting holds the place without taking hand-offs:
  // wait for it. One that does not answer gets one more try (each waits up to 5 s).
  const auto deadline = clock::now() + std::chrono::seconds(15);
  int unanswered = 0;
  bool held_elsewhere = false;
  while (unanswered < 2) {
    switch (platform::local_socket_send(socket_path, message)) {
      case platform::SendResult::delivered: return Outcome::handed_off;
      case platform::SendResult::failed:
        ++unanswered;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // continue skips the deadline check below; the second failed send ends the loop.
        continue;
      case platform::SendResult::leaving: held_elsewhere = true; break;
      case platform::SendResult::nobody_listening: {
        bool taken = false;
        auto server = platform::local_socket_listen(
            socket_path,
            [on_hand_off](const std::string& message) {
              HandOff hand_off;
              // A message that does not decode, such as an empty probe, is dropped without calling
              // on_hand_off.
              if (decode_hand_off(message, hand_off)) on_hand_off(std::move(hand_off));
            },
            taken, error);
        if (server) {
          out = std::make_unique<SingleInstance>();
          out->server_ = std::move(server);
          return Outcome::primary;
        }
        // Listening failed while nobody held the socket, so acquire gives up at once.
        if (!taken) return Outcome::failed;
        // Another process took the socket between the send and the listen; the next round sends to
        // it.
        held_elsewhere = true;
        break;
      }
    }
    if (clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Never a second program on the same data while another instance holds the place.
  error = held_elsewhere && unanswered == 0
              ? "another instance holds " + socket_path + " but did not become ready"
              : "another instance is running but did not take the hand-off on " + socket_path;
  return Outcome::busy;
}

void SingleInstance::set_leaving(bool leaving) { server_->set_leaving(leaving); }

}  // namespace qb
