// System icons made from RGBA pixels.
#pragma once

#include <windows.h>

#include <string>

#include "base/rgba_image.h"

namespace qb::win32 {

// A new icon (the caller destroys it with DestroyIcon), or nullptr with the
// reason in error.
HICON icon_from_rgba(const RgbaImage& image, std::string& error);

}  // namespace qb::win32
