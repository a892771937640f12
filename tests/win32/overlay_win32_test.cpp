// The taskbar overlay icon on a real window, and the icons made from pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "base/image_decode.h"
#include "lib/icons.h"
#include "platform/win32/icon_win32.h"
#include "platform/win32/taskbar_overlay_win32.h"

namespace qb::win32 {
namespace {

// The unread mark's own badge, decoded as the program decodes it.
RgbaImage red_dot() {
  DecodedImage decoded = decode_png(kUnreadBadgeIcon);
  if (auto* error = std::get_if<std::string>(&decoded)) ADD_FAILURE() << *error;
  return std::holds_alternative<RgbaImage>(decoded) ? std::get<RgbaImage>(decoded) : RgbaImage{};
}

// Reads an icon's colour bitmap back as top-down BGRA.
std::vector<std::uint8_t> icon_pixels(HICON icon, int size) {
  ICONINFO info{};
  EXPECT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = size;
  bmi.bmiHeader.biHeight = -size;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, size, out.data(), &bmi, DIB_RGB_COLORS), size);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return out;
}

class OverlayWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    window = CreateWindowExW(0, L"STATIC", L"소르바네홀드", WS_OVERLAPPEDWINDOW, 0, 0, 420, 300, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
  }
  void TearDown() override {
    DestroyWindow(window);
    CoUninitialize();
  }
  HWND window = nullptr;
};

TEST_F(OverlayWin32, DotIsSetReplacedRestoredAndClearedOnARealWindow) {
  TaskbarOverlay overlay;
  EXPECT_EQ(overlay.restore(window), std::nullopt);  // nothing shown yet: nothing to put back
  EXPECT_EQ(overlay.set(window, red_dot(), L"읽지 않은 메시지"), std::nullopt);
  EXPECT_EQ(overlay.set(window, red_dot(), L"읽지 않은 메시지"), std::nullopt);
  // A new taskbar button after the window was hidden and shown again.
  ShowWindow(window, SW_HIDE);
  ShowWindow(window, SW_SHOW);
  EXPECT_EQ(overlay.restore(window), std::nullopt);
  EXPECT_EQ(overlay.clear(window), std::nullopt);
  EXPECT_EQ(overlay.clear(window), std::nullopt);
}

TEST_F(OverlayWin32, IconKeepsThePixelsAndTheirTransparency) {
  std::string error;
  HICON icon = icon_from_rgba(red_dot(), error);
  ASSERT_NE(icon, nullptr) << error;
  std::vector<std::uint8_t> bgra = icon_pixels(icon, 32);
  DestroyIcon(icon);
  const std::uint8_t* centre = &bgra[(16 * 32 + 16) * 4];
  EXPECT_EQ(centre[0], 0x44);  // blue
  EXPECT_EQ(centre[1], 0x44);
  EXPECT_EQ(centre[2], 0xEF);  // red
  EXPECT_EQ(centre[3], 255);
  EXPECT_EQ(bgra[3], 0);  // the corner is transparent
  EXPECT_EQ(bgra[(31 * 32 + 31) * 4 + 3], 0);
}

TEST_F(OverlayWin32, ImageWithoutMatchingPixelsIsRefused) {
  std::string error;
  RgbaImage broken{32, 32, std::vector<std::uint8_t>(10)};
  EXPECT_EQ(icon_from_rgba(broken, error), nullptr);
  EXPECT_FALSE(error.empty());
  TaskbarOverlay overlay;
  EXPECT_NE(overlay.set(window, broken, L"읽지 않은 메시지"), std::nullopt);
}

}  // namespace
}  // namespace qb::win32
