/*
 * Checks the limits and choices made when an image is pasted: byte and pixel counts against their
 * bounds, which offered clipboard type is read, how the page's answer text maps to a PasteAnswer,
 * and the scripts that hand a paste to the page. The last test runs those scripts under Node
 * against a stub of window.__QB_PASTE__ and compares the printed results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/image_decode.h"
#include "base/pasted_image.h"
#include "node_script.h"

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

TEST(PastedImage, PiecesFitWhileTheirSumDoes) {
  struct Case {
    std::uint64_t so_far, more;
    PasteFit fit;
  };
  // Sums past 64 bits must not wrap into a fit.
  for (const Case& c :
       {Case{0, 0, PasteFit::fits}, Case{kMaxPastedImageBytes - 1, 1, PasteFit::fits},
        Case{kMaxPastedImageBytes, 0, PasteFit::fits}, Case{kMaxPastedImageBytes, 1, PasteFit::too_large},
        Case{1, kMaxPastedImageBytes, PasteFit::too_large}, Case{1, UINT64_MAX, PasteFit::too_large},
        Case{kMaxPastedImageBytes + 1, 0, PasteFit::too_large}, Case{UINT64_MAX, UINT64_MAX, PasteFit::too_large}}) {
    // If the sum wrapped, 1 + UINT64_MAX would come to 0 and seem to fit, so it must be checked
    // without overflow.
    EXPECT_EQ(pasted_bytes_fit(c.so_far, c.more), c.fit) << c.so_far << " + " << c.more << " bytes";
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
    // 2^32 × 2^32 is 2^64, which wraps to 0 in 64 bits, yet it must still be too large.
    EXPECT_EQ(pasted_pixels_fit(c.width, c.height), c.fit) << c.width << " x " << c.height;
  }
}

TEST(PastedImage, OnlyARasterFormatIsPicked) {
  struct Case {
    const char* what;
    std::vector<std::string> offered;
    std::optional<std::size_t> picked;
  };
  const std::vector<Case> cases = {
      {"a drawing to scale alone", {"TARGETS", "image/svg+xml"}, std::nullopt},
      {"metafiles", {"image/x-wmf", "image/x-emf", "image/wmf", "image/emf"}, std::nullopt},
      {"an animation", {"image/gif"}, std::nullopt},
      {"text", {"UTF8_STRING", "text/plain"}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"PNG, wherever it stands", {"image/svg+xml", "image/bmp", "image/png"}, 2},
      {"the first raster format without PNG", {"image/svg+xml", "image/gif", "image/x-MS-bmp", "image/jpeg"}, 2},
      {"JPEG beside text", {"text/plain", "image/jpeg"}, 1},
      {"a type in capitals", {"IMAGE/PNG"}, 0},
      {"a type that only begins like one", {"image/png+svg", "image/pngx"}, std::nullopt},
  };
  // PNG is chosen at any position; otherwise it is the first raster type in offered order. Types
  // are matched whole and regardless of case, and vector, metafile and GIF types are passed over.
  for (const Case& c : cases) EXPECT_EQ(pick_pasted_image_type(c.offered), c.picked) << c.what;
}

TEST(PastedImage, AnswersLeaveOnlyADeclinedPasteToTheEngine) {
  EXPECT_EQ(pasted_answer("taken"), PasteAnswer::taken);
  EXPECT_EQ(pasted_answer("declined"), PasteAnswer::declined);
  // Only the exact texts "taken" and "declined" are recognised; any other text, including a change
  // of case or an empty one, counts as gone.
  for (const char* other : {"gone", "", "Declined", "true"})
    EXPECT_EQ(pasted_answer(other), PasteAnswer::gone) << other;
}

// The host's scripts run against a stand-in of the page's hook: each reaches it with its own
// paste's number (and the picture), and in a document without the hook each answers "gone".
TEST(PastedImage, ScriptsReachThePageHookWithTheirPaste) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0, 0xFF};
  // The mark script is a function body, not an expression, so it runs inside an async arrow whose
  // result joins the other three answers.
  const std::string scripts = "const answers = () => Promise.all([" + pasted_png_script(7, png) + ", " +
                              pasted_image_too_large_script(8) + ", " + pasted_image_release_script(9) +
                              ", (async () => {" + pasted_image_mark_script(10) + "})()]);";
  // record(answer) builds a stub that saves its arguments and returns answer, and mark returns a
  // promise. After the first round the hook is removed and the same scripts run again.
  const std::string output = run_script_in_node(
      "const calls = [];"
      "const record = (answer) => (...args) => (calls.push(args), answer);"
      "globalThis.window = { __QB_PASTE__: { deliver: record('taken'), refuse: record('declined'),"
      "  release: record('gone'), mark: record(Promise.resolve('done')) } };" +
      scripts +
      "answers().then((a) => {"
      "  console.log(JSON.stringify(a), JSON.stringify(calls));"
      "  globalThis.window = {};"
      "  return answers();"
      "}).then((a) => console.log(JSON.stringify(a)));");
  // The recorded calls show each script passing only its own number, with the PNG script adding
  // the picture as text. The second line is every script answering "gone" without the hook.
  EXPECT_EQ(output,
            "[\"taken\",\"declined\",\"gone\",\"done\"] [[7,\"iVBORwD/\"],[8],[9],[10]]\n"
            "[\"gone\",\"gone\",\"gone\",\"gone\"]\n");
}

}  // namespace
}  // namespace qb
