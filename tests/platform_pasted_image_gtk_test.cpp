#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

Bytes padded(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// Draws a red square when drawn: any picture made from it would be a PNG.
const std::string kSmallSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="red"/></svg>)";

// A 1 x 1 GIF, as an animation's first frame would start.
const Bytes kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                    0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

PastedImage read(const Bytes& bytes, const char* type, GCancellable* cancellable = nullptr) {
  GBytes* copy = g_bytes_new(bytes.data(), bytes.size());
  PastedImage image = read_pasted_image(copy, type, cancellable);
  g_bytes_unref(copy);
  return image;
}

Bytes png_of(const PastedImage& image) {
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(image.png.get(), &size));
  return {data, data + size};
}

bool has_module(const char* name) {
  bool found = false;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* f = formats; f != nullptr; f = f->next) {
    gchar* format = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data));
    found = found || g_strcmp0(format, name) == 0;
    g_free(format);
  }
  g_slist_free(formats);
  return found;
}

TEST(PastedImageGtk, RefusesWhatTheComposerCannotTakeBeforeReadingItsPixels) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* type;
  };
  const std::array cases = {
      Case{"a PNG of more bytes than the composer takes", png_header(100, 100, kMaxPastedImageBytes), "image/png"},
      Case{"a 20,000 x 20,000 PNG", png_header(20000, 20000), "image/png"},
      Case{"a 20,000 x 20,000 BMP", bmp_header(20000, 20000), "image/bmp"},
      // Refused on its bytes alone, though its pixels would fit: the decoder never sees it.
      Case{"a small BMP of more bytes than the composer takes",
           padded(encoded("bmp", 240, 160), kMaxPastedImageBytes + 1), "image/bmp"},
      Case{"the start of an 8,000 x 8,000 BMP of 192 MB", padded(bmp_header(8000, 8000), kMaxPastedImageBytes + 1),
           "image/x-MS-bmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.bytes, c.type).kind, Kind::too_large) << c.what;
  }
}

TEST(PastedImageGtk, NeverDrawsAPictureToScaleOrAnAnimation) {
  // The module is there, so a refusal is the host's own.
  ASSERT_TRUE(has_module("svg")) << "gdk-pixbuf's SVG module (librsvg2-common) is missing";
  struct Case {
    const char* what;
    Bytes bytes;
    const char* type;
  };
  const std::array cases = {
      Case{"an SVG as itself", text(kSmallSvg), "image/svg+xml"},
      Case{"an SVG named a PNG", text(kSmallSvg), "image/png"},
      Case{"an SVG named a BMP", text(kSmallSvg), "image/bmp"},
      Case{"an SVG named a JPEG", text(kSmallSvg), "image/jpeg"},
      Case{"a GIF", kGif, "image/gif"},
      Case{"a GIF named a BMP", kGif, "image/bmp"},
      Case{"a TIFF", encoded("tiff", 24, 16), "image/tiff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.bytes, c.type).kind, Kind::unreadable) << c.what;
  }
  for (const char* type : {"image/svg+xml", "image/svg", "image/gif", "image/tiff", "image/x-icon", "text/plain"})
    EXPECT_FALSE(pasted_type_readable(type)) << type;
}

TEST(PastedImageGtk, KeepsRasterFormats) {
  for (const char* type : {"image/png", "image/jpeg", "image/bmp", "image/x-bmp", "image/x-MS-bmp"})
    EXPECT_TRUE(pasted_type_readable(type)) << type;

  // A PNG goes over as it is.
  const Bytes png = encoded("png", 240, 160);
  const PastedImage as_is = read(png, "image/png");
  ASSERT_EQ(as_is.kind, Kind::png);
  EXPECT_EQ(png_of(as_is), png);

  // Other formats are made PNG, with their size.
  for (const char* format : {"bmp", "jpeg"}) {
    const std::string type = std::string("image/") + format;
    const PastedImage made = read(encoded(format, 240, 160), type.c_str());
    ASSERT_EQ(made.kind, Kind::png) << format;
    const Bytes out = png_of(made);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, out.data(), out.size(), nullptr)) << format;
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr)) << format;
    EXPECT_EQ(gdk_pixbuf_get_width(gdk_pixbuf_loader_get_pixbuf(loader)), 240) << format;
    EXPECT_EQ(gdk_pixbuf_get_height(gdk_pixbuf_loader_get_pixbuf(loader)), 160) << format;
    g_object_unref(loader);
  }
}

TEST(PastedImageGtk, ACancelledPasteGivesNoPicture) {
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  EXPECT_EQ(read(encoded("png", 240, 160), "image/png", cancellable).kind, Kind::cancelled);
  EXPECT_EQ(read(encoded("bmp", 240, 160), "image/bmp", cancellable).kind, Kind::cancelled);
  g_object_unref(cancellable);
}

TEST(PastedImageGtk, LeavesWhatIsNoPictureToTheEngine) {
  EXPECT_EQ(read(Bytes(64, 'x'), "image/png").kind, Kind::unreadable);
  EXPECT_EQ(read(Bytes(64, 'x'), "image/bmp").kind, Kind::unreadable);
}

}  // namespace
}  // namespace qb::platform
