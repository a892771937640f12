/*
 * Checks clipboard images against size limits, picks an offered format, and builds the scripts
 * that hand a paste to the page's window.__QB_PASTE__ hook. Each script names the paste by number.
 * A document without the hook answers 'gone', and pasted_answer maps the hook's reply back to an
 * enum.
 */
#include "base/pasted_image.h"

#include <array>
#include <string_view>

#include "base/base64.h"
#include "base/image_decode.h"

namespace qb {
namespace {

constexpr std::string_view kPng = "image/png";

// The clipboard names the same format in more than one way; every spelling gdk-pixbuf knows.
constexpr std::array<std::string_view, 5> kRasterTypes = {kPng, "image/jpeg", "image/bmp", "image/x-bmp",
                                                          "image/x-ms-bmp"};

// Media types are compared without regard to case.
bool same_type(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reaches the page's hook, or answers "gone" in a document that has none.
std::string hook_call(std::string_view call, std::uint32_t paste, std::string_view more = {}) {
  // The hook is read once into a local, so the test and the call use the same object.
  std::string script = "(() => {const hook = window.__QB_PASTE__;return hook ? hook.";
  script += call;
  script += '(';
  script += std::to_string(paste);
  script += more;
  script += ") : 'gone';})()";
  return script;
}

}  // namespace

PasteFit pasted_bytes_fit(std::uint64_t bytes) {
  return bytes > kMaxPastedImageBytes ? PasteFit::too_large : PasteFit::fits;
}

PasteFit pasted_bytes_fit(std::uint64_t so_far, std::uint64_t more) {
  if (pasted_bytes_fit(so_far) == PasteFit::too_large) return PasteFit::too_large;
  // so_far is at most the limit here, so the subtraction cannot wrap.
  return more > kMaxPastedImageBytes - so_far ? PasteFit::too_large : PasteFit::fits;
}

PasteFit pasted_pixels_fit(std::uint64_t width, std::uint64_t height) {
  // Each side fits in 32 bits where it comes from, so the product cannot wrap.
  if (width > UINT32_MAX || height > UINT32_MAX) return PasteFit::too_large;
  return width * height > kMaxDecodedPixels ? PasteFit::too_large : PasteFit::fits;
}

bool is_pasted_raster_type(std::string_view mime_type) {
  for (std::string_view type : kRasterTypes) {
    if (same_type(type, mime_type)) return true;
  }
  return false;
}

std::optional<std::size_t> pick_pasted_image_type(std::span<const std::string> offered) {
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    // PNG wins wherever it is offered; otherwise the first other raster type is kept.
    if (same_type(offered[i], kPng)) return i;
    if (!picked && is_pasted_raster_type(offered[i])) picked = i;
  }
  return picked;
}

// Only this script is a return statement; the others are bare expressions.
std::string pasted_image_mark_script(std::uint32_t paste) { return "return " + hook_call("mark", paste) + ";"; }

std::string pasted_png_script(std::uint32_t paste, std::span<const std::uint8_t> png) {
  const std::string encoded = base64_encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  std::string quoted;
  // Four more characters: the comma, space and opening quote before, and the closing quote after.
  quoted.reserve(encoded.size() + 4);
  quoted += ", '";
  // The base64 alphabet has no quote or backslash, so the text needs no escaping inside the single
  // quotes.
  quoted += encoded;
  quoted += '\'';
  return hook_call("deliver", paste, quoted);
}

std::string pasted_image_too_large_script(std::uint32_t paste) { return hook_call("refuse", paste); }

std::string pasted_image_release_script(std::uint32_t paste) { return hook_call("release", paste); }

PasteAnswer pasted_answer(std::string_view answer) {
  if (answer == "taken") return PasteAnswer::taken;
  if (answer == "declined") return PasteAnswer::declined;
  // Any other answer, an empty one included, counts as gone.
  return PasteAnswer::gone;
}

}  // namespace qb
