// The Windows clipboard: an image goes on as CF_DIBV5 (32-bit with alpha);
// Windows makes CF_DIB and CF_BITMAP from it for programs that ask for those.
#include <windows.h>

#include <cstring>

#include "platform/clipboard.h"
#include "platform/win32/text_win32.h"

namespace qb {
namespace {

// Another program may hold the clipboard for a moment.
bool open_clipboard() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

class Win32Clipboard : public Clipboard {
 public:
  std::optional<std::string> set_image(const RgbaImage& image) override {
    std::size_t pixel_bytes = static_cast<std::size_t>(image.width) * image.height * 4;
    if (image.width == 0 || image.height == 0 || image.width > 32768 || image.height > 32768 ||
        image.pixels.size() != pixel_bytes) {
      return std::string("the image has no usable size");
    }
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPV5HEADER) + pixel_bytes);
    if (!memory) return "the clipboard image could not be allocated: " + win32::system_error_text(GetLastError());
    auto* header = static_cast<BITMAPV5HEADER*>(GlobalLock(memory));
    std::memset(header, 0, sizeof *header);
    header->bV5Size = sizeof *header;
    header->bV5Width = static_cast<LONG>(image.width);
    header->bV5Height = static_cast<LONG>(image.height);  // bottom-up, as most readers expect
    header->bV5Planes = 1;
    header->bV5BitCount = 32;
    header->bV5Compression = BI_BITFIELDS;
    header->bV5SizeImage = static_cast<DWORD>(pixel_bytes);
    header->bV5RedMask = 0x00FF0000;
    header->bV5GreenMask = 0x0000FF00;
    header->bV5BlueMask = 0x000000FF;
    header->bV5AlphaMask = 0xFF000000;
    header->bV5CSType = 0x73524742;  // LCS_sRGB, spelt out: the header's form warns
    header->bV5Intent = LCS_GM_IMAGES;
    auto* out = reinterpret_cast<std::uint8_t*>(header + 1);
    std::size_t row = static_cast<std::size_t>(image.width) * 4;
    for (std::size_t y = 0; y < image.height; ++y) {
      const std::uint8_t* in = &image.pixels[(image.height - 1 - y) * row];
      std::uint8_t* to = out + y * row;
      for (std::size_t x = 0; x < row; x += 4) {
        to[x] = in[x + 2];
        to[x + 1] = in[x + 1];
        to[x + 2] = in[x];
        to[x + 3] = in[x + 3];
      }
    }
    GlobalUnlock(memory);

    if (!open_clipboard()) {
      GlobalFree(memory);
      return "the clipboard could not be opened: " + win32::system_error_text(GetLastError());
    }
    if (!EmptyClipboard()) {
      DWORD code = GetLastError();
      CloseClipboard();
      GlobalFree(memory);
      return "the clipboard could not be emptied: " + win32::system_error_text(code);
    }
    if (!SetClipboardData(CF_DIBV5, memory)) {
      DWORD code = GetLastError();
      CloseClipboard();
      GlobalFree(memory);
      return "the clipboard did not take the image: " + win32::system_error_text(code);
    }
    CloseClipboard();  // the clipboard owns the memory now
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_system_clipboard() { return std::make_unique<Win32Clipboard>(); }

}  // namespace qb
