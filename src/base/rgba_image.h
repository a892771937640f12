// A decoded image: 8-bit RGBA, straight (not premultiplied) alpha, rows top to
// bottom without padding, so pixels.size() == width * height * 4.
#pragma once

#include <cstdint>
#include <vector>

namespace qb {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace qb
