/*
 * Turns encoded PNG or ICO bytes into an RgbaImage, or into an error text held in the same
 * variant, so no path throws or returns a partial image. decode_image chooses by the leading
 * signature. PNG goes through libpng's simplified read API. ICO picks one directory entry and
 * decodes it either as an embedded PNG or as a bottom-up BMP with a transparency mask. Both paths
 * check the pixel count against kMaxDecodedPixels before any pixel buffer is sized.
 */
#include "base/image_decode.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace qb {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool has_png_signature(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0;
}

bool has_ico_signature(std::span<const std::uint8_t> b) {
  // ICONDIR: reserved 0, type 1 (icon), at least one entry.
  return b.size() >= 6 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0 && (b[4] | b[5]) != 0;
}

std::uint32_t u16le(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32le(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t i32le(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int32_t>(u32le(b, at)); }

bool too_large(std::uint64_t width, std::uint64_t height) {
  // Zero sides are refused too, so every decoded image has at least one pixel; the product is
  // taken in 64 bits, where two 32-bit sides cannot wrap.
  return width == 0 || height == 0 || width * height > kMaxDecodedPixels;
}

// A BMP entry of an icon: BITMAPINFOHEADER, optional palette, the colour rows
// bottom-up, then the 1-bit transparency mask (bit set = transparent).
DecodedImage decode_ico_bitmap(std::span<const std::uint8_t> d) {
  if (d.size() < 40) return std::string("ICO entry is truncated");
  std::uint32_t header_size = u32le(d, 0);
  std::int32_t width = i32le(d, 4);
  std::int32_t double_height = i32le(d, 8);
  std::uint32_t bpp = u16le(d, 14);
  std::uint32_t compression = u32le(d, 16);
  std::uint32_t colours_used = u32le(d, 32);
  // The palette starts right after the header, so a header longer than the entry would put every
  // later offset past its end.
  if (header_size < 40 || header_size > d.size()) return std::string("ICO entry has a bad header");
  if (width <= 0 || double_height <= 0 || double_height % 2 != 0) {
    return std::string("ICO entry has bad dimensions");
  }
  if (compression != 0) return std::string("ICO entry uses an unsupported compression");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
    return std::string("ICO entry has an unsupported bit depth");
  }
  std::uint64_t w = static_cast<std::uint32_t>(width);
  // An icon's BMP height counts the colour rows and the mask rows together, hence even and halved:
  // 32 means a 16-row image.
  std::uint64_t h = static_cast<std::uint32_t>(double_height) / 2;
  if (too_large(w, h)) return std::string("ICO entry is too large");

  std::size_t palette_at = header_size;
  std::size_t palette_count = 0;
  if (bpp <= 8) {
    // Zero colours-used means the full palette for the depth, for example 16 entries at 4 bits.
    palette_count = colours_used != 0 ? colours_used : (1u << bpp);
    if (palette_count > 256) return std::string("ICO entry has a bad palette");
  }
  std::uint64_t xor_at = palette_at + palette_count * 4;
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, rounded up to 256,
  // so 32 bytes; the mask row for those 10 pixels takes 4 bytes.
  std::uint64_t xor_stride = ((w * bpp + 31) / 32) * 4;
  std::uint64_t and_at = xor_at + xor_stride * h;
  std::uint64_t and_stride = ((w + 31) / 32) * 4;
  // The palette and the colour rows all end at or before and_at, so this one check keeps their
  // reads below inside the entry.
  if (and_at > d.size()) return std::string("ICO entry is truncated");
  // A 32-bit entry carries its own alpha; some writers leave the mask out.
  bool has_mask = and_at + and_stride * h <= d.size();
  if (!has_mask && bpp != 32) return std::string("ICO entry is truncated");

  RgbaImage img;
  img.width = static_cast<std::uint32_t>(w);
  img.height = static_cast<std::uint32_t>(h);
  img.pixels.resize(w * h * 4);
  bool any_alpha = false;
  for (std::uint64_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up, so output row y reads stored row h-1-y.
    const std::uint8_t* row = d.data() + xor_at + (h - 1 - y) * xor_stride;
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint8_t* out = &img.pixels[(y * w + x) * 4];
      if (bpp == 32 || bpp == 24) {
        const std::uint8_t* p = row + x * (bpp / 8);
        // Stored order is blue, green, red, then alpha; it is swapped to RGBA.
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = bpp == 32 ? p[3] : 255;
        // An entry whose alpha bytes are all zero is treated as having no alpha, so the mask
        // decides instead.
        any_alpha = any_alpha || (bpp == 32 && p[3] != 0);
      } else {
        std::uint64_t bit = x * bpp;
        // Pixels are packed from the high bits down: at 4 bits, x=0 shifts by 4 for the high
        // nibble and x=1 by 0 for the low one.
        std::uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index >= palette_count) return std::string("ICO entry has a bad palette index");
        const std::uint8_t* p = d.data() + palette_at + std::size_t{index} * 4;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = 255;
      }
    }
  }
  // Without alpha of its own the mask decides what is transparent.
  if (has_mask && !(bpp == 32 && any_alpha)) {
    for (std::uint64_t y = 0; y < h; ++y) {
      const std::uint8_t* row = d.data() + and_at + (h - 1 - y) * and_stride;
      for (std::uint64_t x = 0; x < w; ++x) {
        // Mask bits also run from the high bit of each byte, one per pixel.
        bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
        img.pixels[(y * w + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return img;
}

}  // namespace

DecodedImage decode_png(std::span<const std::uint8_t> bytes) {
  if (!has_png_signature(bytes)) return std::string("not a PNG image");
  png_image image;
  // The simplified API takes a zeroed structure with only the version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    std::string error = std::string("PNG decoding failed: ") + image.message;
    png_image_free(&image);
    return error;
  }
  // Only the header has been read so far, so an oversized image is refused before the buffer below
  // is sized.
  if (too_large(image.width, image.height)) {
    png_image_free(&image);
    return std::string("PNG image is too large");
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the packed stride of the RGBA format, matching the buffer
  // from PNG_IMAGE_SIZE.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string error = std::string("PNG decoding failed: ") + image.message;
    png_image_free(&image);
    return error;
  }
  return out;
}

DecodedImage decode_ico(std::span<const std::uint8_t> bytes) {
  if (!has_ico_signature(bytes)) return std::string("not an ICO image");
  std::size_t count = u16le(bytes, 4);
  // The signature already guarantees at least one entry; each directory entry is 16 bytes after
  // the 6-byte header.
  if (bytes.size() < 6 + count * 16) return std::string("ICO directory is truncated");
  // The largest entry, the deeper one of two alike.
  std::size_t best = count;
  std::uint64_t best_area = 0;
  std::uint32_t best_bpp = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 6 + i * 16;
    std::uint64_t w = bytes[at] == 0 ? 256 : bytes[at];
    std::uint64_t h = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    std::uint32_t bpp = u16le(bytes, at + 6);
    // best == count means nothing picked yet; the comparisons are strict, so a full tie keeps the
    // earlier entry.
    if (best == count || w * h > best_area || (w * h == best_area && bpp > best_bpp)) {
      best = i;
      best_area = w * h;
      best_bpp = bpp;
    }
  }
  std::size_t at = 6 + best * 16;
  std::uint64_t size = u32le(bytes, at + 8);
  std::uint64_t offset = u32le(bytes, at + 12);
  // Testing size against the remaining length avoids computing offset + size, which could
  // overflow; the first test already keeps offset inside the file.
  if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
    return std::string("ICO entry lies outside the file");
  }
  auto entry = bytes.subspan(offset, size);
  if (has_png_signature(entry)) return decode_png(entry);
  return decode_ico_bitmap(entry);
}

DecodedImage decode_image(std::span<const std::uint8_t> bytes) {
  if (has_png_signature(bytes)) return decode_png(bytes);
  if (has_ico_signature(bytes)) return decode_ico(bytes);
  return std::string("unknown image format: neither PNG nor ICO");
}

}  // namespace qb
