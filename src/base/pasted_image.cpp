#include "base/pasted_image.h"

#include <string_view>

#include "base/base64.h"
#include "base/image_decode.h"

namespace qb {
namespace {

// The focused element, or the body when nothing has the focus.
constexpr std::string_view kTarget = "const target = document.activeElement ?? document.body;";

}  // namespace

PasteFit pasted_bytes_fit(std::uint64_t bytes) {
  return bytes > kMaxPastedImageBytes ? PasteFit::too_large : PasteFit::fits;
}

PasteFit pasted_pixels_fit(std::uint64_t width, std::uint64_t height) {
  // Each side fits in 32 bits where it comes from, so the product cannot wrap.
  if (width > UINT32_MAX || height > UINT32_MAX) return PasteFit::too_large;
  return width * height > kMaxDecodedPixels ? PasteFit::too_large : PasteFit::fits;
}

std::string pasted_png_script(std::span<const std::uint8_t> png) {
  const std::string encoded = base64_encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  std::string script;
  script.reserve(encoded.size() + 512);
  script += "(() => {const text = atob('";
  script += encoded;
  script +=
      "');"
      "const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));"
      "const data = new DataTransfer();"
      "data.items.add(new File([bytes], 'image.png', { type: 'image/png' }));";
  script += kTarget;
  script +=
      "const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true, composed: "
      "true });"
      "return !target.dispatchEvent(event);"
      "})()";
  return script;
}

std::string pasted_image_too_large_script() {
  std::string script = "(() => {";
  script += kTarget;
  script +=
      "const event = new Event('qb-pasted-image-too-large', { bubbles: true, cancelable: true, composed: true });"
      "return !target.dispatchEvent(event);"
      "})()";
  return script;
}

}  // namespace qb
