#include "platform/win32/idle_win32.h"

#include <windows.h>

namespace qb::win32 {

std::variant<IdleDuration, std::string> read_idle_duration() {
  // The tick count first: read after the input record, it could fall behind it.
  DWORD now = GetTickCount();
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!GetLastInputInfo(&info)) return std::string("GetLastInputInfo failed");
  return idle_between(now, info.dwTime);
}

}  // namespace qb::win32
