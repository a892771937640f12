#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/pasted_image.h"
#include "platform/gtk/pasted_image_gtk.h"

namespace qb::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = PastedImage::Kind;

void put_be32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_le(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG's signature, header chunk and the start of its first data chunk, with as much filler as
// wanted after it: enough for its size to be known, never for its pixels.
Bytes png_header(std::uint32_t width, std::uint32_t height, std::size_t filler = 0) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_be32(b, 13);
  const std::size_t type_at = b.size();
  for (char c : std::string("IHDR")) b.push_back(static_cast<std::uint8_t>(c));
  put_be32(b, width);
  put_be32(b, height);
  b.insert(b.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  put_be32(b, crc32(b.data() + type_at, b.size() - type_at));
  put_be32(b, 1 << 20);
  for (char c : std::string("IDAT")) b.push_back(static_cast<std::uint8_t>(c));
  b.resize(b.size() + filler);
  return b;
}

// A 24-bit BMP's headers alone.
Bytes bmp_header(std::uint32_t width, std::uint32_t height) {
  Bytes b = {'B', 'M'};
  put_le(b, 54 + width * 3 * height, 4);
  put_le(b, 0, 4);
  put_le(b, 54, 4);
  put_le(b, 40, 4);
  put_le(b, width, 4);
  put_le(b, height, 4);
  put_le(b, 1, 2);
  put_le(b, 24, 2);
  put_le(b, 0, 4);
  put_le(b, width * 3 * height, 4);
  for (int i = 0; i < 4; ++i) put_le(b, 0, 4);
  return b;
}

// A small real picture in a format gdk-pixbuf writes.
Bytes encoded(const char* format, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0xE63C28FF);
  gchar* data = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, format, nullptr, nullptr));
  Bytes b(data, data + size);
  g_free(data);
  g_object_unref(pixbuf);
  return b;
}

PastedImage read(const Bytes& bytes, bool png) {
  GBytes* copy = g_bytes_new(bytes.data(), bytes.size());
  PastedImage image = read_pasted_image(copy, png);
  g_bytes_unref(copy);
  return image;
}

TEST(PastedImageGtk, RefusesWhatTheComposerCannotTakeBeforeReadingItsPixels) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool png;
  };
  const std::array cases = {
      Case{"a PNG of more bytes than the composer takes", png_header(100, 100, kMaxPastedImageBytes), true},
      Case{"a 20,000 x 20,000 PNG", png_header(20000, 20000), true},
      Case{"a 20,000 x 20,000 picture to be made PNG", png_header(20000, 20000), false},
      Case{"a 20,000 x 20,000 BMP", bmp_header(20000, 20000), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.bytes, c.png).kind, Kind::too_large) << c.what;
  }
}

TEST(PastedImageGtk, HandsAPngOverAsItIs) {
  const Bytes png = encoded("png", 240, 160);
  const PastedImage image = read(png, true);
  ASSERT_EQ(image.kind, Kind::png);
  const std::string encoded_png =
      base64_encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  EXPECT_NE(image.script.find("atob('" + encoded_png + "')"), std::string::npos);
}

TEST(PastedImageGtk, MakesOtherFormatsPng) {
  const PastedImage image = read(encoded("bmp", 240, 160), false);
  ASSERT_EQ(image.kind, Kind::png);
  // The page gets a PNG: its signature opens the encoded bytes.
  EXPECT_NE(image.script.find("atob('iVBORw0KGgo"), std::string::npos);
}

TEST(PastedImageGtk, LeavesWhatIsNoPictureToTheEngine) {
  EXPECT_EQ(read(Bytes(64, 'x'), true).kind, Kind::unreadable);
  EXPECT_EQ(read(Bytes(64, 'x'), false).kind, Kind::unreadable);
}

}  // namespace
}  // namespace qb::platform
