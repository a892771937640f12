#pragma once
// A picture pasted from the clipboard into the page: whether the composer can take it, decided
// before the picture is read into the page, and the page scripts that hand it over or refuse it.
#include <cstdint>
#include <span>
#include <string>

namespace qb {

// The composer's own limit on a picture's file (maxInputBytes in web/screens/room/imageCompression.ts);
// a larger one would only be refused there after the page had read all of it.
inline constexpr std::uint64_t kMaxPastedImageBytes = 10ull * 1024 * 1024;

enum class PasteFit { fits, too_large };

PasteFit pasted_bytes_fit(std::uint64_t bytes);
// Above the host's bound on decoded pictures (kMaxDecodedPixels) a picture is not decoded at all.
PasteFit pasted_pixels_fit(std::uint64_t width, std::uint64_t height);

// A paste event on the focused element with the PNG as its one file item; the script's value
// is true when a handler took it.
std::string pasted_png_script(std::span<const std::uint8_t> png);

// The host's refusal of a picture too large to read, on the focused element in place of the paste
// (PASTED_IMAGE_TOO_LARGE_EVENT in web/shell/paste.ts); true when a handler took it.
std::string pasted_image_too_large_script();

}  // namespace qb
