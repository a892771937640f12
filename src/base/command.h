// What every command answers, how the answer travels back, and how a command
// reads its named arguments: one shape for the bridge, the shell services and
// the native commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/wiped_json.h"

namespace qb {

// A JSON value, or an error text.
struct CommandAnswer {
  bool ok = true;
  nlohmann::json value;  // when ok
  std::string error;     // when not ok
  // The value holds a secret: its strings are wiped on release, and the
  // bridge turns it into text through wiped buffers only.
  bool secret = false;

  CommandAnswer() = default;
  CommandAnswer(bool ok, nlohmann::json value, std::string error, bool secret = false)
      : ok(ok), value(std::move(value)), error(std::move(error)), secret(secret) {}
  CommandAnswer(const CommandAnswer&) = default;
  CommandAnswer(CommandAnswer&&) noexcept = default;
  CommandAnswer& operator=(const CommandAnswer&) = delete;
  CommandAnswer& operator=(CommandAnswer&&) = delete;
  ~CommandAnswer() {
    if (secret) wipe_strings(value);
  }

  static CommandAnswer success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandAnswer failure(std::string text) { return {false, nullptr, std::move(text)}; }
  static CommandAnswer secret_value(nlohmann::json v) { return {true, std::move(v), {}, true}; }
};

// Carries one command's answer back to its caller. Copies share one answer:
// the first call of any copy counts, later ones are dropped. Any thread may
// answer; the sink decides where the answer goes from there.
class Responder {
 public:
  using Sink = std::function<void(CommandAnswer)>;
  explicit Responder(Sink sink);

  void answer(CommandAnswer answer) const;
  void resolve(nlohmann::json value = nullptr) const { answer(CommandAnswer::success(std::move(value))); }
  void reject(std::string error) const { answer(CommandAnswer::failure(std::move(error))); }

 private:
  struct State {
    std::atomic<bool> done{false};
    Sink sink;
  };
  std::shared_ptr<State> state_;
};

// Reads a command's named arguments from its JSON payload (an object; any
// other payload has no members). The first missing or mistyped argument is
// remembered with the bridge's wording; every read after it answers an empty
// value without looking, so a command checks ok() once after its reads.
class ArgReader {
 public:
  ArgReader(const nlohmann::json& payload, std::string_view command);

  // Required arguments. The text stays inside the payload (no copy, so a
  // secret can be wiped there); nullptr after a failure.
  const std::string* text(std::string_view name);
  std::optional<std::int64_t> i64(std::string_view name);
  std::optional<std::uint64_t> u64(std::string_view name);
  std::optional<std::vector<std::uint8_t>> bytes(std::string_view name);

  // Optional arguments: absent or null answers nullopt and is no failure.
  std::optional<std::string> optional_text(std::string_view name);
  std::optional<bool> optional_bool(std::string_view name);

  // The member as it is, for shapes the command checks itself; nullptr when
  // absent or after a failure.
  const nlohmann::json* member(std::string_view name) const;
  // Records a failure of the command's own check, in the same wording.
  void fail(std::string_view name, std::string_view reason);

  bool ok() const { return !error_; }
  // The failure answer; only meaningful when !ok().
  CommandAnswer failure() const { return CommandAnswer::failure(error_.value_or("")); }
  const std::string& error() const { return *error_; }

 private:
  const nlohmann::json* required(std::string_view name);
  void fail_type(std::string_view name, const nlohmann::json& found, std::string_view expected);

  const nlohmann::json& payload_;
  std::string command_;
  std::optional<std::string> error_;
};

// "invalid args `NAME` for command `COMMAND`: REASON"
std::string invalid_args_text(std::string_view command, std::string_view name, std::string_view reason);

}  // namespace qb
