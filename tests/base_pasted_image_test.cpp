#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/image_decode.h"
#include "base/pasted_image.h"

namespace qb {
namespace {

TEST(PastedImage, BytesFitUpToTheComposersLimit) {
  struct Case {
    std::uint64_t bytes;
    PasteFit fit;
  };
  for (const Case& c : {Case{0, PasteFit::fits}, Case{kMaxPastedImageBytes, PasteFit::fits},
                        Case{kMaxPastedImageBytes + 1, PasteFit::too_large},
                        Case{50ull * 1024 * 1024, PasteFit::too_large}, Case{UINT64_MAX, PasteFit::too_large}}) {
    EXPECT_EQ(pasted_bytes_fit(c.bytes), c.fit) << c.bytes << " bytes";
  }
}

TEST(PastedImage, PixelsFitUpToTheDecodingBound) {
  struct Case {
    std::uint64_t width, height;
    PasteFit fit;
  };
  // 8192 x 8192 is the bound itself; products past 64 bits must not wrap into a fit.
  for (const Case& c :
       {Case{3840, 2160, PasteFit::fits}, Case{8192, 8192, PasteFit::fits}, Case{8193, 8192, PasteFit::too_large},
        Case{20000, 20000, PasteFit::too_large}, Case{1, kMaxDecodedPixels, PasteFit::fits},
        Case{1, kMaxDecodedPixels + 1, PasteFit::too_large}, Case{1ull << 32, 1ull << 32, PasteFit::too_large},
        Case{UINT64_MAX, UINT64_MAX, PasteFit::too_large}}) {
    EXPECT_EQ(pasted_pixels_fit(c.width, c.height), c.fit) << c.width << " x " << c.height;
  }
}

TEST(PastedImage, ScriptCarriesThePictureAsItsOneFile) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0, 0xFF};
  const std::string script = pasted_png_script(png);
  EXPECT_NE(script.find("atob('iVBORwD/')"), std::string::npos) << script;
  EXPECT_NE(script.find("new ClipboardEvent('paste'"), std::string::npos);
  EXPECT_NE(pasted_image_too_large_script().find("'qb-pasted-image-too-large'"), std::string::npos);
}

}  // namespace
}  // namespace qb
