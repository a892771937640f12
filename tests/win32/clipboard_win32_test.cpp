// An image round trip through Wine's clipboard.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clipboard.h"

namespace qb {
namespace {

RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(w * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.pixels[(y * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 20), p[1] = static_cast<std::uint8_t>(y * 30), p[2] = 0x80;
      p[3] = x == 0 ? 0 : 255;
    }
  }
  return image;
}

// The clipboard's CF_DIBV5 as top-down RGBA.
std::vector<std::uint8_t> read_dibv5(std::uint32_t& w, std::uint32_t& h) {
  std::vector<std::uint8_t> rgba;
  if (!OpenClipboard(nullptr)) return rgba;
  HANDLE data = GetClipboardData(CF_DIBV5);
  if (data) {
    auto* header = static_cast<const BITMAPV5HEADER*>(GlobalLock(data));
    w = static_cast<std::uint32_t>(header->bV5Width);
    h = static_cast<std::uint32_t>(header->bV5Height > 0 ? header->bV5Height : -header->bV5Height);
    bool bottom_up = header->bV5Height > 0;
    const auto* bits = reinterpret_cast<const std::uint8_t*>(header) + header->bV5Size +
                       (header->bV5Compression == BI_BITFIELDS && header->bV5Size == sizeof(BITMAPINFOHEADER) ? 12 : 0);
    rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* row = bits + static_cast<std::size_t>(bottom_up ? h - 1 - y : y) * w * 4;
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = row[x * 4 + 2], p[1] = row[x * 4 + 1], p[2] = row[x * 4], p[3] = row[x * 4 + 3];
      }
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  return rgba;
}

TEST(ClipboardWin32, ImageRoundTripsWithItsAlphaAndReplacesText) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
  std::memcpy(GlobalLock(text), L"old", 8);
  GlobalUnlock(text);
  SetClipboardData(CF_UNICODETEXT, text);
  CloseClipboard();

  RgbaImage image = gradient(7, 5);
  auto clipboard = make_system_clipboard();
  ASSERT_EQ(clipboard->set_image(image), std::nullopt);
  std::uint32_t w = 0, h = 0;
  EXPECT_EQ(read_dibv5(w, h), image.pixels);
  EXPECT_EQ(w, 7u);
  EXPECT_EQ(h, 5u);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));  // made by the system for older readers
}

TEST(ClipboardWin32, ImageWithoutMatchingPixelsLeavesTheClipboardAlone) {
  auto clipboard = make_system_clipboard();
  ASSERT_EQ(clipboard->set_image(gradient(3, 3)), std::nullopt);
  RgbaImage broken{3, 3, std::vector<std::uint8_t>(5)};
  EXPECT_NE(clipboard->set_image(broken), std::nullopt);
  std::uint32_t w = 0, h = 0;
  EXPECT_EQ(read_dibv5(w, h), gradient(3, 3).pixels);
}

}  // namespace
}  // namespace qb
