// Idle time from the system's 32-bit millisecond tick count and the tick of the
// session's last input.
#pragma once

#include <cstdint>
#include <optional>

namespace qb {

struct IdleDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// The unsigned difference stays right across the wrap every 49.7 days, as long
// as the last input is not later than `now_tick`.
constexpr IdleDuration idle_between(std::uint32_t now_tick, std::uint32_t last_input_tick) {
  std::uint32_t elapsed = now_tick - last_input_tick;
  return {elapsed / 1000u, (elapsed % 1000u) * 1000000u};
}

// The last input's tick first, the tick count after it: the other way round an
// input between the two reads would lie after "now", and the difference would
// wrap to about 49.7 days. nullopt when the last input cannot be read.
template <class ReadLastInput, class ReadTick>
std::optional<IdleDuration> read_idle(ReadLastInput&& last_input_tick, ReadTick&& tick) {
  std::optional<std::uint32_t> last = last_input_tick();
  if (!last) return std::nullopt;
  return idle_between(tick(), *last);
}

}  // namespace qb
