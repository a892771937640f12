#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qb {
namespace {

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  for (int i = 0; i < 70; ++i) {
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << i;
    bytes += static_cast<char>(i * 37);
  }
  EXPECT_EQ(base64_encode("hello"), "aGVsbG8=");
}

// Only the canonical text of some bytes decodes, so no two texts stand for the same bytes.
TEST(Base64, ReadsOnlyTheCanonicalText) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"aGVsbG8=", "hello"},
      {"aGVsbA==", "hell"},
      {"aGVs", "hel"},
      {"aGVsbG8", std::nullopt},     // missing "="
      {"aGVsbA=", std::nullopt},     // one of two "=" missing
      {"aGVsbA", std::nullopt},      // both missing
      {"aGVsbG8==", std::nullopt},   // extra "="
      {"aGVs====", std::nullopt},    // a whole group of "="
      {"aGVsbA===", std::nullopt},   // three "="
      {"aGVsbG9=", std::nullopt},    // non-zero bits after the last byte (one "=")
      {"aGVsbB==", std::nullopt},    // non-zero bits after the last byte (two "=")
      {"aG=sbG8=", std::nullopt},    // "=" inside
      {"aGV$bG8=", std::nullopt},    // outside the alphabet
      {"aGVs\nbG8=", std::nullopt},  // a line break
      {"a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace qb
