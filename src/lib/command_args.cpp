#include "lib/command_args.h"

#include <limits>

namespace qb {
namespace {

using nlohmann::json;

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
    default: return "a binary value";
  }
}

std::string type_error(const json& found, std::string_view expected) {
  return "invalid type: found " + kind_of(found) + ", expected " + std::string(expected);
}

const json* member(const json& payload, std::string_view name) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(name);
  return it == payload.end() ? nullptr : &*it;
}

std::string missing(std::string_view command, std::string_view name) {
  return invalid_args_text(command, name,
                           "command " + std::string(command) + " missing required key " +
                               std::string(name));
}

constexpr std::string_view kI64 = "a signed 64-bit integer";
constexpr std::string_view kByte = "an integer from 0 to 255";

}  // namespace

std::string invalid_args_text(std::string_view command, std::string_view name,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text += name;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

ArgResult<const std::string*> read_text_arg(const json& payload, std::string_view command,
                                            std::string_view name) {
  const json* value = member(payload, name);
  if (value == nullptr) return missing(command, name);
  if (!value->is_string()) {
    return invalid_args_text(command, name, type_error(*value, "a string"));
  }
  return &value->get_ref<const std::string&>();
}

ArgResult<std::int64_t> read_i64_arg(const json& payload, std::string_view command,
                                     std::string_view name) {
  const json* value = member(payload, name);
  if (value == nullptr) return missing(command, name);
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    return value->get<std::int64_t>();
  }
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
    return invalid_args_text(command, name,
                             "invalid value: " + std::to_string(u) + ", expected " +
                                 std::string(kI64));
  }
  return invalid_args_text(command, name, type_error(*value, kI64));
}

ArgResult<std::vector<std::uint8_t>> read_bytes_arg(const json& payload,
                                                    std::string_view command,
                                                    std::string_view name) {
  const json* value = member(payload, name);
  if (value == nullptr) return missing(command, name);
  if (!value->is_array()) {
    return invalid_args_text(command, name, type_error(*value, "an array of bytes"));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  std::size_t index = 0;
  for (const json& element : *value) {
    bool in_range = false;
    if (element.is_number_unsigned()) {
      in_range = element.get<std::uint64_t>() <= 255;
    } else if (element.is_number_integer()) {
      auto n = element.get<std::int64_t>();
      in_range = n >= 0 && n <= 255;
    } else {
      return invalid_args_text(command, name,
                               type_error(element, kByte) + " at index " +
                                   std::to_string(index));
    }
    if (!in_range) {
      return invalid_args_text(command, name,
                               "invalid value: " + element.dump() + ", expected " +
                                   std::string(kByte) + " at index " + std::to_string(index));
    }
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    ++index;
  }
  return bytes;
}

}  // namespace qb
