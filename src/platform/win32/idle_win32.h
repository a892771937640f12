// Time since the session's last keyboard or mouse input.
#pragma once

#include <string>
#include <variant>

#include "base/idle_ticks.h"

namespace qb::win32 {

using qb::idle_between;
using qb::IdleDuration;

// The duration, or "GetLastInputInfo failed".
std::variant<IdleDuration, std::string> read_idle_duration();

}  // namespace qb::win32
