/*
 * Gets the idle duration from two 32-bit millisecond ticks, the last input time and GetTickCount,
 * and leaves the arithmetic to read_idle.
 */
#include "platform/win32/idle_win32.h"

#include <windows.h>

namespace qb::win32 {

std::variant<IdleDuration, std::string> read_idle_duration() {
  std::optional<IdleDuration> idle = read_idle(
      []() -> std::optional<std::uint32_t> {
        LASTINPUTINFO info{};
        info.cbSize = sizeof info;
        if (!GetLastInputInfo(&info)) return std::nullopt;
        return info.dwTime;
      },
      [] { return static_cast<std::uint32_t>(GetTickCount()); });
  // An empty result from read_idle becomes the error text.
  if (!idle) return std::string("GetLastInputInfo failed");
  return *idle;
}

}  // namespace qb::win32
