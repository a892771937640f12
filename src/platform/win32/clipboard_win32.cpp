// The Windows clipboard: an image goes on as CF_DIBV5 (32-bit with alpha),
// from which Windows makes CF_DIB and CF_BITMAP for programs that ask for
// those, and as "PNG", which browsers and office programs read first.
#include <windows.h>
#include <wincodec.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/win32/text_win32.h"

namespace qb {
namespace {

// Another program may hold the clipboard for a moment.
bool open_clipboard() {
  // Ten tries, 20 ms apart, allow about 200 ms of waiting before the open counts as failed.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

// Holds one COM pointer and releases it when the scope ends, so each early failure in encode_png
// still frees every interface made so far.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// The image as PNG bytes in memory the clipboard can own, made by the
// system's own encoder.
HGLOBAL encode_png(const RgbaImage& image, std::string& error) {
  // An S_FALSE result (COM already started in this mode) counts as success and is balanced by
  // CoUninitialize at the end; a failing result, such as a thread in another apartment mode, skips
  // that call.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HGLOBAL out = nullptr;
  auto fail = [&](const char* what, HRESULT hr) { error = std::string(what) + ": " + win32::hresult_text(hr); };
  {
    Released<IWICImagingFactory> factory;
    Released<IStream> stream;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&factory.p));
    // The stream grows its own HGLOBAL and frees it on release (TRUE), so the PNG must be copied
    // out before this block ends.
    if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
    if (SUCCEEDED(hr)) hr = factory.p->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p);
    if (SUCCEEDED(hr)) hr = encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder.p->CreateNewFrame(&frame.p, &options.p);
    if (SUCCEEDED(hr)) hr = frame.p->Initialize(options.p);
    if (SUCCEEDED(hr)) hr = frame.p->SetSize(image.width, image.height);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;  // straight alpha, as the image has
    if (SUCCEEDED(hr)) hr = frame.p->SetPixelFormat(&format);
    // SetPixelFormat may replace the format with the nearest one the encoder supports; the bytes
    // below are BGRA only, so any other choice is treated as a failure.
    if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(hr)) {
      std::vector<std::uint8_t> bgra(image.pixels);
      // Bytes 0 and 2 of each pixel swap places to turn RGBA into BGRA: (10,20,30,255) becomes
      // (30,20,10,255).
      for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
      // The stride is width*4 with no padding, which matches the pixel buffer length that
      // set_image checked.
      hr = frame.p->WritePixels(image.height, image.width * 4, static_cast<UINT>(bgra.size()), bgra.data());
    }
    if (SUCCEEDED(hr)) hr = frame.p->Commit();
    if (SUCCEEDED(hr)) hr = encoder.p->Commit();
    STATSTG stat{};
    if (SUCCEEDED(hr)) hr = stream.p->Stat(&stat, STATFLAG_NONAME);
    HGLOBAL encoded = nullptr;
    if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream.p, &encoded);
    if (FAILED(hr)) {
      fail("the image could not be made into PNG", hr);
    } else {
      // The stream's memory may be larger than its content: copy exactly the PNG.
      std::size_t size = static_cast<std::size_t>(stat.cbSize.QuadPart);
      out = GlobalAlloc(GMEM_MOVEABLE, size);
      const void* from = GlobalLock(encoded);
      void* to = out ? GlobalLock(out) : nullptr;
      if (from && to) {
        std::memcpy(to, from, size);
      } else {
        error = "the clipboard image could not be allocated: " + win32::system_error_text(GetLastError());
        if (out) GlobalFree(out);
        out = nullptr;
      }
      // Each block is unlocked only if its lock was taken.
      if (to) GlobalUnlock(out);
      if (from) GlobalUnlock(encoded);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return out;
}

class Win32Clipboard : public Clipboard {
 public:
  // Checks the image, encodes the PNG, and builds the CF_DIBV5 block before opening the clipboard,
  // so the clipboard stays open only briefly. On each failure it frees the blocks the clipboard
  // has not taken and returns the reason; nullopt means both formats were placed.
  std::optional<std::string> set_image(const RgbaImage& image) override {
    std::size_t pixel_bytes = static_cast<std::size_t>(image.width) * image.height * 4;
    // Zero sizes, sides above 32768, and buffers whose length is not width*height*4 are refused
    // before anything is allocated.
    if (image.width == 0 || image.height == 0 || image.width > 32768 || image.height > 32768 ||
        image.pixels.size() != pixel_bytes) {
      return std::string("the image has no usable size");
    }
    std::string png_error;
    HGLOBAL png = encode_png(image, png_error);
    if (!png) return png_error;
    // The pixels follow the header directly; with a V5 header, the BI_BITFIELDS masks live inside
    // the header, so no separate colour table comes between them.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPV5HEADER) + pixel_bytes);
    if (!memory) {
      GlobalFree(png);
      return "the clipboard image could not be allocated: " + win32::system_error_text(GetLastError());
    }
    auto* header = static_cast<BITMAPV5HEADER*>(GlobalLock(memory));
    std::memset(header, 0, sizeof *header);
    header->bV5Size = sizeof *header;
    header->bV5Width = static_cast<LONG>(image.width);
    header->bV5Height = static_cast<LONG>(image.height);  // bottom-up, as most readers expect
    header->bV5Planes = 1;
    header->bV5BitCount = 32;
    header->bV5Compression = BI_BITFIELDS;
    header->bV5SizeImage = static_cast<DWORD>(pixel_bytes);
    // Read as a little-endian 32-bit value, these masks lay out each pixel as the bytes B, G, R,
    // A.
    header->bV5RedMask = 0x00FF0000;
    header->bV5GreenMask = 0x0000FF00;
    header->bV5BlueMask = 0x000000FF;
    header->bV5AlphaMask = 0xFF000000;
    header->bV5CSType = 0x73524742;  // LCS_sRGB, spelt out: the header's form warns
    header->bV5Intent = LCS_GM_IMAGES;
    auto* out = reinterpret_cast<std::uint8_t*>(header + 1);
    std::size_t row = static_cast<std::size_t>(image.width) * 4;
    for (std::size_t y = 0; y < image.height; ++y) {
      // Output row y takes source row height-1-y: with height 3, output row 0 reads source row 2,
      // which turns the top-down image into the bottom-up order the positive height declares.
      const std::uint8_t* in = &image.pixels[(image.height - 1 - y) * row];
      std::uint8_t* to = out + y * row;
      for (std::size_t x = 0; x < row; x += 4) {
        // Red and blue trade places; green and alpha keep theirs.
        to[x] = in[x + 2];
        to[x + 1] = in[x + 1];
        to[x + 2] = in[x];
        to[x + 3] = in[x + 3];
      }
    }
    GlobalUnlock(memory);

    // Registering the same name returns the same ID each time; zero means failure.
    UINT png_format = RegisterClipboardFormatW(L"PNG");
    if (!png_format || !open_clipboard()) {
      // The error code is taken before GlobalFree runs, since that call could change it.
      DWORD code = GetLastError();
      GlobalFree(png);
      GlobalFree(memory);
      return "the clipboard could not be opened: " + win32::system_error_text(code);
    }
    // Emptying the clipboard is required before new data can be set while it is open.
    if (!EmptyClipboard()) {
      DWORD code = GetLastError();
      CloseClipboard();
      GlobalFree(png);
      GlobalFree(memory);
      return "the clipboard could not be emptied: " + win32::system_error_text(code);
    }
    // The clipboard owns each block it took, from then on.
    if (!SetClipboardData(CF_DIBV5, memory)) {
      // The DIB was not taken, so both blocks are still ours to free.
      DWORD code = GetLastError();
      CloseClipboard();
      GlobalFree(png);
      GlobalFree(memory);
      return "the clipboard did not take the image: " + win32::system_error_text(code);
    }
    // From here the DIB block belongs to the clipboard, so only the PNG block is freed if this
    // call fails.
    if (!SetClipboardData(png_format, png)) {
      DWORD code = GetLastError();
      EmptyClipboard();  // never half an image
      CloseClipboard();
      GlobalFree(png);
      return "the clipboard did not take the image: " + win32::system_error_text(code);
    }
    CloseClipboard();
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_system_clipboard() { return std::make_unique<Win32Clipboard>(); }

}  // namespace qb
