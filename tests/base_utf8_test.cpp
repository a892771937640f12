// The one UTF-8 decoder: every maximal malformed subpart is one U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace qb {
namespace {

TEST(Utf8, DecodesEachMaximalMalformedSubpartAsOneReplacement) {
  constexpr char32_t R = replacement_character;
  struct Case {
    const char* name;
    std::string in;
    std::u32string out;
  };
  // E0 needs a second byte from A0 to BF. So in E0 80 80 the lead alone is one malformed subpart
  // and each 80 is a stray continuation, giving three replacements.
  const std::vector<Case> cases = {
      {"ASCII and Korean", "a가", U"a가"},
      {"four-byte scalar", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"overlong three-byte NUL", "\xE0\x80\x80", {R, R, R}},
      {"overlong two-byte lead", "\xC0\xAF", {R, R}},
      {"encoded surrogate", "\xED\xA0\x80", {R, R, R}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"invalid lead bytes", "\xF5\xFF", {R, R}},
      {"stray continuation", "a\x80z", {'a', R, 'z'}},
      {"three-byte sequence cut short", "a\xE2\x82z", {'a', R, 'z'}},
      {"four-byte sequence cut at the end", "\xF0\x9F\x98", {R}},
      {"a cut sequence does not swallow the next lead", "\xE2\x82\xE2\x82\xAC", {R, U'€'}},
      {"NUL is a scalar", std::string("\0", 1), {0}},
  };
  // The expected output, re-encoded and decoded again, must come back unchanged, replacements
  // included.
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8(c.in), c.out) << c.name;
    std::string encoded;
    for (char32_t scalar : c.out) append_utf8(encoded, scalar);
    EXPECT_EQ(decode_utf8(encoded), c.out) << c.name << " (round trip)";
  }
}

// Text is decoded as UTF-8 first, so malformed bytes reach UTF-16 as U+FFFD.
TEST(Utf8, Utf16UnitsOfTheDecodedText) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const std::vector<Case> cases = {
      {"", u""},
      {"abc", u"abc"},
      {"가나", u"가나"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},      // a surrogate pair
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // three replacements
      {"a\xE2\x82z", u"a\uFFFDz"},
  };
  for (const Case& c : cases) {
    // utf16_length counts the same units append_utf16 writes, so a surrogate pair counts as two.
    EXPECT_EQ(utf16_length(c.in), c.out.size()) << c.in;
    std::u16string units;
    append_utf16(units, c.in);
    EXPECT_EQ(units, c.out) << c.in;
  }
}

TEST(Utf8, EncodesNoSurrogateOrOutOfRangeValue) {
  std::string out;
  // A surrogate and a value past U+10FFFF each come out as the three-byte encoding of U+FFFD.
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qb
