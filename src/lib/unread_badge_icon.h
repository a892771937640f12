// The red dot of the unread mark, compiled into the program as PNG bytes.
#pragma once

#include <array>
#include <cstdint>

namespace qb {

extern const std::array<std::uint8_t, 238> kUnreadBadgeIcon;

}  // namespace qb
