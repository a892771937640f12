#pragma once
// Writing a whole file so that a failed write never leaves a truncated file in
// place of an existing one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qb::platform {

// Writes the bytes to a temporary file in the target's folder, then renames
// it over the target. None when written, else the system's error text.
std::optional<std::string> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qb::platform
