// Decoding encoded images into RGBA pixels: PNG, and ICO (with BMP or PNG
// entries), told apart by the content's signature.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "base/rgba_image.h"

namespace qb {

// The image, or the decoder's error text.
using DecodedImage = std::variant<RgbaImage, std::string>;

DecodedImage decode_image(std::span<const std::uint8_t> bytes);
DecodedImage decode_png(std::span<const std::uint8_t> bytes);
DecodedImage decode_ico(std::span<const std::uint8_t> bytes);

// Images larger than this many pixels are refused before any pixel memory
// is taken.
inline constexpr std::uint64_t kMaxDecodedPixels = 64ull * 1024 * 1024;

}  // namespace qb
