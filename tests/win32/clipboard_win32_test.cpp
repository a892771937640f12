// An image round trip through Wine's clipboard.
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/clipboard.h"

namespace qb {
namespace {

// The system's image codecs need COM on the test's thread.
class ComEnvironment : public ::testing::Environment {
 public:
  // COM is initialised apartment-threaded once before any test runs and released after all of them
  // have run.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};
// Registered during static initialisation, so it is in place before the tests start; googletest
// owns and deletes the environment.
const auto* const com_environment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Red steps by 20 per column and green by 30 per row over a fixed blue, so pixel (6,4) is
// 120,120,128; column 0 is fully transparent, so a lost alpha channel shows.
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
  // On any failure w and h keep their old values and the result is empty.
  if (!OpenClipboard(nullptr)) return rgba;
  HANDLE data = GetClipboardData(CF_DIBV5);
  if (data) {
    auto* header = static_cast<const BITMAPV5HEADER*>(GlobalLock(data));
    w = static_cast<std::uint32_t>(header->bV5Width);
    // A positive height means rows are stored bottom-up and a negative one top-down; either way
    // its absolute value is the row count.
    h = static_cast<std::uint32_t>(header->bV5Height > 0 ? header->bV5Height : -header->bV5Height);
    bool bottom_up = header->bV5Height > 0;
    // The pixels follow the header, plus three 4-byte colour masks when a header only
    // BITMAPINFOHEADER long declares BI_BITFIELDS; 32-bit pixels are assumed, so each row is w*4
    // bytes with no padding.
    const auto* bits = reinterpret_cast<const std::uint8_t*>(header) + header->bV5Size +
                       (header->bV5Compression == BI_BITFIELDS && header->bV5Size == sizeof(BITMAPINFOHEADER) ? 12 : 0);
    rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
      // Bottom-up rows are read in reverse: with h = 5, output row 0 comes from stored row 4.
      const std::uint8_t* row = bits + static_cast<std::size_t>(bottom_up ? h - 1 - y : y) * w * 4;
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        // The stored order is blue, green, red, alpha.
        p[0] = row[x * 4 + 2], p[1] = row[x * 4 + 1], p[2] = row[x * 4], p[3] = row[x * 4 + 3];
      }
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  return rgba;
}

// The clipboard's "PNG" decoded by the system's decoder as top-down RGBA.
std::vector<std::uint8_t> read_png(std::uint32_t& w, std::uint32_t& h) {
  std::vector<std::uint8_t> rgba;
  // The same name yields the same format id in every process, which is how this finds a format
  // registered under that name elsewhere.
  UINT format = RegisterClipboardFormatW(L"PNG");
  if (!OpenClipboard(nullptr)) return rgba;
  HANDLE data = GetClipboardData(format);
  std::vector<std::uint8_t> bytes;
  if (data) {
    const auto* from = static_cast<const std::uint8_t*>(GlobalLock(data));
    bytes.assign(from, from + GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  // Bytes that lack the PNG signature count as no PNG at all.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return rgba;

  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
  if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
  if (SUCCEEDED(hr)) hr = factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder);
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
  // Converting to non-premultiplied 32bpp RGBA makes the result directly comparable with RgbaImage
  // pixels.
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0,
                               WICBitmapPaletteTypeCustom);
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr)) hr = converter->GetSize(&width, &height);
  if (SUCCEEDED(hr)) {
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()), rgba.data());
    w = width, h = height;
  }
  // Any failing step leaves an empty result, even if CopyPixels has already written part of it.
  if (FAILED(hr)) rgba.clear();
  // Released in reverse order of creation; objects that were never created are null and skipped.
  for (IUnknown* p : std::initializer_list<IUnknown*>{converter, frame, decoder, stream, factory})
    if (p) p->Release();
  return rgba;
}

TEST(ClipboardWin32, ImageRoundTripsWithItsAlphaAndReplacesText) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // 8 bytes holds L"old": three UTF-16 units and the terminator, two bytes each.
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
  std::memcpy(GlobalLock(text), L"old", 8);
  GlobalUnlock(text);
  // Text goes on first so the test can check that setting the image clears it.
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
  std::uint32_t png_w = 0, png_h = 0;
  EXPECT_EQ(read_png(png_w, png_h), image.pixels);  // the same pixels, the transparent column too
  EXPECT_EQ(png_w, 7u);
  EXPECT_EQ(png_h, 5u);
}

TEST(ClipboardWin32, ImageWithoutMatchingPixelsLeavesTheClipboardAlone) {
  auto clipboard = make_system_clipboard();
  ASSERT_EQ(clipboard->set_image(gradient(3, 3)), std::nullopt);
  // 5 bytes where 3*3*4 = 36 are needed, so set_image must refuse the image.
  RgbaImage broken{3, 3, std::vector<std::uint8_t>(5)};
  EXPECT_NE(clipboard->set_image(broken), std::nullopt);
  std::uint32_t w = 0, h = 0;
  // Both formats still hold the earlier gradient, so the refused image emptied nothing.
  EXPECT_EQ(read_dibv5(w, h), gradient(3, 3).pixels);
  EXPECT_EQ(read_png(w, h), gradient(3, 3).pixels);
}

}  // namespace
}  // namespace qb
