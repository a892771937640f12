// The body of set_unread_badge: a red dot on the main window's taskbar
// overlay while anything is unread, or drawn into the window's icon where
// there is no overlay. The dot never shows a number.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/command.h"
#include "lib/native_host.h"
#include "base/rgba_image.h"

namespace qb {

// The last count applied (or being applied); 0 when the process starts.
std::atomic<std::int64_t>& unread_badge_cache();

CommandAnswer set_unread_badge(NativeHost& host, std::int64_t count);

// `base` with `dot` scaled to half its smaller side drawn over the
// bottom-right corner (source-over, straight alpha).
RgbaImage composite_unread_dot(const RgbaImage& base, const RgbaImage& dot);

}  // namespace qb
