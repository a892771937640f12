// Time since the session's last keyboard or mouse input.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qb::win32 {

struct IdleDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// From two readings of the 32-bit millisecond tick count; the unsigned
// difference stays right across the wrap every 49.7 days.
constexpr IdleDuration idle_between(std::uint32_t now_tick, std::uint32_t last_input_tick) {
  std::uint32_t elapsed = now_tick - last_input_tick;
  return {elapsed / 1000u, (elapsed % 1000u) * 1000000u};
}

// The duration, or "GetLastInputInfo failed".
std::variant<IdleDuration, std::string> read_idle_duration();

}  // namespace qb::win32
