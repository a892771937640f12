// Reading a command's named arguments out of its JSON payload, with the
// bridge's wording when one is missing or has the wrong type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb {

// Either the value or the full error answer for the command.
template <typename T>
using ArgResult = std::variant<T, std::string>;

// The text stays inside the payload (no copy, so a secret can be wiped there).
ArgResult<const std::string*> read_text_arg(const nlohmann::json& payload,
                                            std::string_view command, std::string_view name);
ArgResult<std::int64_t> read_i64_arg(const nlohmann::json& payload, std::string_view command,
                                     std::string_view name);
ArgResult<std::vector<std::uint8_t>> read_bytes_arg(const nlohmann::json& payload,
                                                    std::string_view command,
                                                    std::string_view name);

// "invalid args `NAME` for command `COMMAND`: REASON"
std::string invalid_args_text(std::string_view command, std::string_view name,
                              std::string_view reason);

}  // namespace qb
