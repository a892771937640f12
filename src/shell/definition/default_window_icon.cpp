/*
 * Paints the default window icon at compile time. paint fills a 32×32 RGBA buffer with the
 * background colour and draws the '#' cells of kGlyph in white, centred. default_window_icon hands
 * out a reference to the resulting constant.
 */
#include <array>
#include <cstdint>

#include "shell/definition/assets.h"

namespace qb {

namespace {

// A white "S", 14 by 20 pixels, centred on the square.
// clang-format off
constexpr const char* kGlyph[] = {
    "....######....",
    "..##########..",
    ".####....####.",
    "####......####",
    "####.......##.",
    "####..........",
    ".#####........",
    "..#########...",
    "...##########.",
    ".....#########",
    "..........####",
    "...........###",
    "...........###",
    ".##........###",
    "####......####",
    ".####....####.",
    "..##########..",
    "....######....",
};
// clang-format on
constexpr int kGlyphWidth = 14;
// With the 18 rows shown, top is (32 - 18) / 2 = 7; with width 14, left is 9.
constexpr int kGlyphHeight = sizeof kGlyph / sizeof kGlyph[0];

constexpr std::array<std::uint8_t, kDefaultWindowIconBytes> paint() {
  std::array<std::uint8_t, kDefaultWindowIconBytes> rgba{};
  constexpr int left = (32 - kGlyphWidth) / 2;
  constexpr int top = (32 - kGlyphHeight) / 2;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      int gx = x - left, gy = y - top;
      // Cells outside the glyph box, or marked '.', keep the background colour.
      bool ink = gx >= 0 && gx < kGlyphWidth && gy >= 0 && gy < kGlyphHeight && kGlyph[gy][gx] == '#';
      std::size_t at = static_cast<std::size_t>(y * 32 + x) * 4;
      rgba[at + 0] = ink ? 0xFF : 0x42;
      rgba[at + 1] = ink ? 0xFF : 0x85;
      rgba[at + 2] = ink ? 0xFF : 0xF4;
      // Alpha is 0xFF for ink and background alike, so no pixel is transparent.
      rgba[at + 3] = 0xFF;
    }
  }
  return rgba;
}

constexpr std::array<std::uint8_t, kDefaultWindowIconBytes> kIcon = paint();

}  // namespace

const std::array<std::uint8_t, kDefaultWindowIconBytes>& default_window_icon() { return kIcon; }

}  // namespace qb
