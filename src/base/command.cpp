/*
 * Implements the one-shot Responder and ArgReader's typed reads. Every read goes through member or
 * required, which answer nullptr once an error is stored, and fail keeps only the first message.
 * Integer reads accept both of the JSON library's integer kinds and convert between them within
 * range. Mismatches become "invalid type" or "invalid value" reasons, which invalid_args_text
 * wraps.
 */
#include "base/command.h"

#include <limits>

namespace qb {
namespace {

using nlohmann::json;

constexpr std::string_view kI64 = "a signed 64-bit integer";
constexpr std::string_view kU64 = "a non-negative 64-bit integer";
constexpr std::string_view kByte = "an integer from 0 to 255";

std::string kind_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a floating-point number";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    // Any remaining type, such as binary, lands here.
    default: return "a binary value";
  }
}

std::string type_error(const json& found, std::string_view expected) {
  return "invalid type: found " + kind_of(found) + ", expected " + std::string(expected);
}

std::string value_error(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

}  // namespace

// Every copy of the Responder shares this State, so done and sink are one for all of them.
Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::answer(CommandAnswer answer) const {
  // exchange sets done and returns the old value atomically, so only one of racing calls passes;
  // an empty sink still marks the answer done.
  if (state_->done.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(answer));
}

std::string invalid_args_text(std::string_view command, std::string_view name, std::string_view reason) {
  std::string text = "invalid args `";
  text += name;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

ArgReader::ArgReader(const json& payload, std::string_view command) : payload_(payload), command_(command) {}

const json* ArgReader::member(std::string_view name) const {
  // A non-object payload, such as an array or null, has no members, so every required read fails
  // as missing.
  if (error_ || !payload_.is_object()) return nullptr;
  auto it = payload_.find(name);
  return it == payload_.end() ? nullptr : &*it;
}

void ArgReader::fail(std::string_view name, std::string_view reason) {
  if (!error_) error_ = invalid_args_text(command_, name, reason);
}

void ArgReader::fail_type(std::string_view name, const json& found, std::string_view expected) {
  fail(name, type_error(found, expected));
}

const json* ArgReader::required(std::string_view name) {
  if (error_) return nullptr;
  const json* value = member(name);
  if (value == nullptr) {
    // E.g. command "open" without "path" gives "invalid args `path` for command `open`: command
    // open missing required key path".
    fail(name, "command " + command_ + " missing required key " + std::string(name));
  }
  return value;
}

const std::string* ArgReader::text(std::string_view name) {
  const json* value = required(name);
  if (value == nullptr) return nullptr;
  if (!value->is_string()) {
    fail_type(name, *value, "a string");
    return nullptr;
  }
  return &value->get_ref<const std::string&>();
}

std::optional<std::int64_t> ArgReader::i64(std::string_view name) {
  const json* value = required(name);
  if (value == nullptr) return std::nullopt;
  // A parsed non-negative integer is stored as unsigned, so it arrives here; only values above
  // 2^63−1 are rejected, as an invalid value.
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
    fail(name, value_error(std::to_string(u), kI64));
    return std::nullopt;
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  fail_type(name, *value, kI64);
  return std::nullopt;
}

std::optional<std::uint64_t> ArgReader::u64(std::string_view name) {
  const json* value = required(name);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    auto n = value->get<std::int64_t>();
    // A signed value passes only when non-negative; e.g. -1 fails with "invalid value: -1,
    // expected a non-negative 64-bit integer".
    if (n >= 0) return static_cast<std::uint64_t>(n);
    fail(name, value_error(std::to_string(n), kU64));
    return std::nullopt;
  }
  fail_type(name, *value, kU64);
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ArgReader::bytes(std::string_view name) {
  const json* value = required(name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_array()) {
    fail_type(name, *value, "an array of bytes");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  std::size_t index = 0;
  for (const json& element : *value) {
    const std::string at = " at index " + std::to_string(index);
    // Floats, strings and other non-integers fail here, with the element's index appended.
    if (!element.is_number_integer()) {
      fail(name, type_error(element, kByte) + at);
      return std::nullopt;
    }
    // Each integer kind is range-checked on its own type, so a negative signed value is never read
    // as a huge unsigned one.
    bool in_range = element.is_number_unsigned()
                        ? element.get<std::uint64_t>() <= 255
                        : element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255;
    if (!in_range) {
      fail(name, value_error(element.dump(), kByte) + at);
      return std::nullopt;
    }
    // After the range check the value is 0 to 255, so narrowing it loses nothing.
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    ++index;
  }
  return bytes;
}

std::optional<std::string> ArgReader::optional_text(std::string_view name) {
  const json* value = member(name);
  // Null counts as absent; member also answers nullptr after an earlier failure, so these reads
  // then answer nullopt.
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    fail_type(name, *value, "a string");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<bool> ArgReader::optional_bool(std::string_view name) {
  const json* value = member(name);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) {
    fail_type(name, *value, "a boolean");
    return std::nullopt;
  }
  return value->get<bool>();
}

}  // namespace qb
