#pragma once
// A picture pasted from the clipboard into the page: which of the clipboard's formats the host
// reads, whether the composer can take it, decided before the picture is copied or decoded, and
// the page scripts that mark the element that asked and hand the picture to it alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qb {

// The composer's own limit on a picture's file (maxInputBytes in web/screens/room/imageCompression.ts);
// a larger one would only be refused there after the page had read all of it. It bounds the
// clipboard's bytes in every format, before they are copied.
inline constexpr std::uint64_t kMaxPastedImageBytes = 10ull * 1024 * 1024;

enum class PasteFit { fits, too_large };

PasteFit pasted_bytes_fit(std::uint64_t bytes);
// Whether `more` bytes still fit after `so_far`, as a transfer in pieces grows.
PasteFit pasted_bytes_fit(std::uint64_t so_far, std::uint64_t more);
// Above the host's bound on decoded pictures (kMaxDecodedPixels) a picture is not decoded at all.
PasteFit pasted_pixels_fit(std::uint64_t width, std::uint64_t height);

// A raster format whose decoding costs one picture of the size its header gives: PNG, JPEG, BMP.
// Scalable formats (SVG, WMF, EMF) are drawn at whatever size they ask, and animations (GIF) hold
// many pictures, so neither is ever read.
bool is_pasted_raster_type(std::string_view mime_type);

// Of the clipboard's formats, the one to read a picture from: PNG when offered (it goes to the
// page as it is), else the first raster format; none when no raster format is offered.
std::optional<std::size_t> pick_pasted_image_type(std::span<const std::string> offered);

// The page's paste hook (PASTE_HOOK in web/shell/paste.ts). Each paste has a number; at the key
// press the host marks the focused element with it, and the scripts below reach that element
// only while it is in the page and still that paste's target.

// A function body whose promise settles when the mark ends: "gone" when the element left the
// page (its room closed) before the picture came, else "replaced" or "done".
std::string pasted_image_mark_script(std::uint32_t paste);
// A paste event carrying the PNG as its one file item.
std::string pasted_png_script(std::uint32_t paste, std::span<const std::uint8_t> png);
// The host's refusal of a picture too large to read (PASTED_IMAGE_TOO_LARGE_EVENT in
// web/shell/paste.ts), in place of the paste.
std::string pasted_image_too_large_script(std::uint32_t paste);
// No picture for the paste after all: the mark goes.
std::string pasted_image_release_script(std::uint32_t paste);

// What a script above answers. Only a declined paste goes on to the engine's own paste: the
// target took no file and still has the focus.
enum class PasteAnswer { taken, declined, gone };
PasteAnswer pasted_answer(std::string_view answer);

}  // namespace qb
