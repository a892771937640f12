#pragma once
// How long the user has not touched keyboard or mouse.
#include <optional>

namespace qb::platform {

// Seconds since the last input of the session; nullopt when the system cannot tell.
std::optional<double> system_idle_seconds();

}  // namespace qb::platform
