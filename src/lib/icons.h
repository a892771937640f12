// The icons the native commands draw with, PNG files of config/icons compiled in.
#pragma once

#include <cstdint>
#include <span>

namespace qb {

// 192x192, shown in the tray only when the definition supplies no window icon.
extern const std::span<const std::uint8_t> kTrayFallbackIcon;
// 32x32, every pixel #EF4444: the unread mark's red dot, a smoothed filled circle 30 pixels
// across, centred, with a transparent one-pixel margin.
extern const std::span<const std::uint8_t> kUnreadBadgeIcon;

}  // namespace qb
