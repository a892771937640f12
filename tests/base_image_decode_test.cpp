/*
 * Checks the image decoder on PNG files made with libpng and on ICO files built byte by byte here;
 * each input must give either an RGBA image or a non-empty error text. Helpers write little-endian
 * fields. They assemble a BMP entry at 1, 24 or 32 bits per pixel from the same four pixels as
 * kPixels, and wrap entries in an ICO directory whose offsets follow the entries in list order.
 * Damaged and randomly mutated copies of these files must give an error, or an image whose pixel
 * buffer matches its size.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <random>
#include <variant>

#include "base/image_decode.h"

namespace qb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 2x2 RGBA image: red, green / blue, half-transparent white.
const Bytes kPixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

// Writes the RGBA pixels as a PNG with libpng's simplified API. The first call is given no buffer
// and only reports the needed size in `size`. The second writes into a buffer of that size, and
// the final resize keeps just the bytes written.
Bytes encode_png(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Fields are little-endian, low byte first, as ICO and BMP store them.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A BMP icon entry of kPixels' size (2x2) at the given depth. Rows are
// stored bottom-up; the 1-bit mask marks the lower-right pixel transparent.
Bytes bmp_entry(int bpp) {
  // The 40-byte info header is laid out as size, width 2, height, one plane, bit depth, then six
  // zero fields, which puts the bit depth at offset 14.
  Bytes d;
  put32(d, 40);
  put32(d, 2);
  put32(d, 4);  // twice the height
  put16(d, 1);
  put16(d, bpp);
  for (int i = 0; i < 6; ++i) put32(d, 0);
  auto bgr = [&](std::size_t px) {
    return std::array<std::uint8_t, 3>{kPixels[px * 4 + 2], kPixels[px * 4 + 1], kPixels[px * 4]};
  };
  if (bpp == 1) {
    // Palette: black, white; top row white black, bottom row black white.
    for (std::uint8_t c : {0, 0, 0, 0, 255, 255, 255, 0}) d.push_back(c);
    for (std::uint8_t row : {0x40, 0x80}) {  // bottom row first
      d.push_back(row);
      d.insert(d.end(), {0, 0, 0});
    }
  } else {
    // Pixel rows run bottom-up, each padded to 4 bytes: at 24 bits two pixels take 6 bytes and get
    // 2 zeros, while at 32 bits they take 8 and need none.
    for (int y : {1, 0}) {
      std::size_t written = 0;
      for (int x = 0; x < 2; ++x) {
        auto c = bgr(y * 2 + x);
        d.insert(d.end(), c.begin(), c.end());
        written += 3;
        if (bpp == 32) {
          d.push_back(kPixels[(y * 2 + x) * 4 + 3]);
          ++written;
        }
      }
      while (written % 4 != 0) {
        d.push_back(0);
        ++written;
      }
    }
  }
  // Each 1-bit mask row is one byte padded to four; 0x40 sets the second bit from the left, the
  // right pixel of the bottom row.
  for (std::uint8_t row : {0x40, 0x00}) {  // mask, bottom row first
    d.push_back(row);
    d.insert(d.end(), {0, 0, 0});
  }
  return d;
}

struct IcoImage {
  std::uint8_t width, height;
  std::uint16_t bpp;
  Bytes data;
};

// The image data starts 6 + 16 × count bytes in, one entry after another in list order, and each
// directory record gives its entry's size and that offset.
Bytes ico(const std::vector<IcoImage>& images) {
  Bytes b;
  put16(b, 0);
  put16(b, 1);
  put16(b, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& img : images) {
    b.insert(b.end(), {img.width, img.height, 0, 0});
    put16(b, 1);
    put16(b, img.bpp);
    put32(b, static_cast<std::uint32_t>(img.data.size()));
    put32(b, offset);
    offset += static_cast<std::uint32_t>(img.data.size());
  }
  for (const auto& img : images) b.insert(b.end(), img.data.begin(), img.data.end());
  return b;
}

// On an error it records a test failure and answers an empty image, so the caller's checks fail
// instead of reading a missing alternative.
RgbaImage decoded(const Bytes& bytes) {
  DecodedImage result = decode_image(bytes);
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<RgbaImage>(result);
}

TEST(ImageDecode, PngByItsSignature) {
  RgbaImage img = decoded(encode_png(kPixels, 2, 2));
  EXPECT_EQ(img.width, 2u);
  EXPECT_EQ(img.height, 2u);
  EXPECT_EQ(img.pixels, kPixels);
}

TEST(ImageDecode, IcoEntriesOfEveryKind) {
  // 32-bit entries carry their own alpha; the others take it from the mask.
  Bytes masked = kPixels;
  // With the mask, pixels 0 to 2 become opaque and pixel 3, the lower-right one the mask marks,
  // gets alpha 0.
  masked[15] = 0;
  for (int i = 0; i < 4; ++i) masked[i * 4 + 3] = i == 3 ? 0 : 255;
  struct Case {
    const char* name;
    Bytes file;
    Bytes expected;
  };
  const Case cases[] = {
      {"32-bit", ico({{2, 2, 32, bmp_entry(32)}}), kPixels},
      {"24-bit", ico({{2, 2, 24, bmp_entry(24)}}), masked},
      {"1-bit", ico({{2, 2, 1, bmp_entry(1)}}), {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0}},
      {"png", ico({{2, 2, 32, encode_png(kPixels, 2, 2)}}), kPixels},
  };
  for (const Case& c : cases) {
    RgbaImage img = decoded(c.file);
    EXPECT_EQ(img.width, 2u) << c.name;
    EXPECT_EQ(img.pixels, c.expected) << c.name;
  }
}

TEST(ImageDecode, IcoTakesTheLargestEntry) {
  Bytes big(std::size_t{4} * 4 * 4, 200);
  RgbaImage img = decoded(ico({{2, 2, 32, bmp_entry(32)}, {4, 4, 32, encode_png(big, 4, 4)}}));
  EXPECT_EQ(img.width, 4u);
  EXPECT_EQ(img.pixels, big);
}

TEST(ImageDecode, JunkAndDamagedFilesAreErrors) {
  Bytes png = encode_png(kPixels, 2, 2);
  Bytes truncated_png(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  Bytes png_bad_crc = png;
  // Byte 20 lies inside the IHDR chunk's data (8 signature bytes, then 4 length and 4 type bytes),
  // so that chunk's CRC no longer matches.
  png_bad_crc[20] ^= 0xFF;
  Bytes entry_outside = ico({{2, 2, 32, bmp_entry(32)}});
  // Cutting 30 bytes leaves the directory's size and offset pointing past the end of the file.
  entry_outside.resize(entry_outside.size() - 30);
  // A 6-byte header claiming 5 images, followed by only 2 bytes of directory.
  Bytes short_directory = {0, 0, 1, 0, 5, 0, 32, 32};
  Bytes huge = ico({{0, 0, 32, bmp_entry(32)}});
  // Claim 100000 x 100000 in the BMP header.
  std::uint32_t claimed = 100000;
  // With one entry the BMP header starts at 6 + 16 = 22; its width sits 4 bytes in and its height
  // 8 bytes in.
  std::memcpy(&huge[22 + 4], &claimed, 4);
  claimed *= 2;
  std::memcpy(&huge[22 + 8], &claimed, 4);
  Bytes bad_depth = ico({{2, 2, 32, bmp_entry(32)}});
  // Offset 14 of the BMP header is the low byte of the bit depth.
  bad_depth[22 + 14] = 7;
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
      {"truncated png", truncated_png},
      {"png with a broken header", png_bad_crc},
      {"ico entry outside the file", entry_outside},
      {"ico directory cut short", short_directory},
      {"ico claiming a huge bitmap", huge},
      {"ico with an odd bit depth", bad_depth},
  };
  for (const auto& [name, bytes] : cases) {
    DecodedImage result = decode_image(bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << name;
    EXPECT_FALSE(std::get<std::string>(result).empty()) << name;
  }
}

// Damaged copies of valid files never read out of bounds (run under a
// sanitizer to see it) and any image they give is consistent.
TEST(ImageDecode, MutatedFilesGiveAnImageOrAnError) {
  const Bytes seeds[] = {encode_png(kPixels, 2, 2), ico({{2, 2, 32, bmp_entry(32)}}), ico({{2, 2, 24, bmp_entry(24)}}),
                         ico({{2, 2, 1, bmp_entry(1)}}), ico({{2, 2, 32, encode_png(kPixels, 2, 2)}})};
  std::mt19937 random(12345);
  for (const Bytes& seed : seeds) {
    for (int round = 0; round < 3000; ++round) {
      Bytes bytes = seed;
      int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        // The resize case never shrinks the file below 6 bytes, so this modulo never divides by
        // zero.
        std::size_t at = random() % bytes.size();
        switch (random() % 3) {
          case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
          case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
          default: bytes.resize(std::max<std::size_t>(at, 6)); break;
        }
      }
      DecodedImage result = decode_image(bytes);
      if (auto* img = std::get_if<RgbaImage>(&result)) {
        // An image that does come out must hold exactly width × height × 4 bytes.
        ASSERT_EQ(img->pixels.size(), std::size_t{img->width} * img->height * 4);
      }
    }
  }
}

}  // namespace
}  // namespace qb
