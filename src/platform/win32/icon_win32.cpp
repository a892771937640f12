/*
 * Builds a system icon from straight RGBA pixels. A top-down 32-bit DIB section receives the
 * pixels reordered to BGRA, and a one-bit mask bitmap is made because ICONINFO needs one.
 * CreateIconIndirect then makes the icon, after which both bitmaps are deleted.
 */
#include "platform/win32/icon_win32.h"

#include <cstring>

#include "platform/win32/text_win32.h"

namespace qb::win32 {

HICON icon_from_rgba(const RgbaImage& image, std::string& error) {
  // Zero sizes, sides above 4096, and buffers that are not width*height*4 bytes are refused.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    error = "the icon image has no usable size";
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  // The screen DC is needed only to create the section, so it is released at once.
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) {
    error = "the icon bitmap could not be made: " + system_error_text(GetLastError());
    return nullptr;
  }
  // Straight RGBA to BGRA; an icon's alpha channel is not premultiplied.
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::uint8_t* in = image.pixels.data();
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
    out[i + 3] = in[i + 3];
  }
  // The mask is ignored for 32-bit colour with alpha, but must exist.
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  if (!icon) error = "the icon could not be made: " + system_error_text(GetLastError());
  // CreateIconIndirect copies the bitmaps, so they are deleted whether or not the icon was made.
  DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return icon;
}

}  // namespace qb::win32
