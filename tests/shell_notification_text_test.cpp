// Texts from other members on their way to the notification server: cleaning,
// cutting, markup escaping, and the page's lone surrogates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/markup.h"
#include "base/json_text.h"
#include "shell/services/notification_text.h"

namespace qb {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

// A limit of 100 keeps cutting out of play. Invalid bytes are replaced one by one: the overlong
// pair gives two replacements, the encoded surrogate three, and the four-byte form beyond U+10FFFF
// four. A sequence cut short by a plain byte or by the end of the text, like \xE2\x82 before z,
// gives a single one.
TEST(CleanNotificationText, ReplacesWhatNoServerAccepts) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain Korean stays", "새 메시지 2건", "새 메시지 2건"},
      {"emoji stays", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      {"tab, line feed, carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"markup characters are left to the server side", "<b>&'\"", "<b>&'\""},
      {"stray continuation byte", "a\x80z", "a" + fffd + "z"},
      {"invalid lead byte", "a\xFFz", "a" + fffd + "z"},
      {"overlong encoding, one per byte", "\xC0\xAF", fffd + fffd},
      {"truncated three-byte sequence is one replacement", "a\xE2\x82z", "a" + fffd + "z"},
      {"truncated at the end", "ab\xF0\x9F\x98", "ab" + fffd},
      {"encoded lone surrogate", "x\xED\xA0\x80y", "x" + fffd + fffd + fffd + "y"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"NUL would cut the text short", std::string("a\0b", 3), "a" + fffd + "b"},
      {"other control characters",
       "a\x01\x1B"
       "b",
       "a" + fffd + fffd + "b"},
      {"non-characters U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_notification_text(c.in, 100), c.out) << c.name;
}

// The limit counts characters, and a cut text spends one of them on the ellipsis. "abcd" at 3
// becomes "ab…", four Korean syllables at 3 keep two, three emoji at 2 keep one, and a limit of 1
// leaves only "…".
TEST(CleanNotificationText, CutsAtWholeCharacters) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"abc", 3, "abc"},        {"abcd", 3, "ab…"},
      {"가나다라", 3, "가나…"}, {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2, "\xF0\x9F\x98\x80…"},
      {"ab", 1, "…"},           {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_notification_text(c.in, c.max), c.out) << c.in << " / " << c.max;

  // With single-byte letters, the cut result is max - 1 letters followed by the ellipsis's own
  // bytes.
  std::string huge(1 << 20, 'x');
  std::string cut = clean_notification_text(huge, notification_body_max_chars);
  EXPECT_EQ(cut.size(), notification_body_max_chars - 1 + std::string("…").size());
}

// Existing entities are not recognised, so "&amp;" is escaped a second time.
TEST(EscapeBodyMarkup, EscapesTheFiveCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a & b", "a &amp; b"},
      {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
      {"<a href=\"x\">", "&lt;a href=&quot;x&quot;&gt;"},
      {"it's", "it&apos;s"},
      {"&amp;", "&amp;amp;"},
      {"<img src=x onerror='y'>", "&lt;img src=x onerror=&apos;y&apos;&gt;"},
      {"한글 <태그>", "한글 &lt;태그&gt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_body_markup(c.in), c.out) << c.in;
}

TEST(LoneSurrogates, BecomeReplacementCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"({"a":"x\ud800y"})", R"({"a":"x\ufffdy"})"},
      {R"({"a":"\uDC00"})", R"({"a":"\ufffd"})"},
      {R"({"a":"\ud83d\ude00"})", R"({"a":"\ud83d\ude00"})"},              // a pair
      {R"({"a":"\ud83d\ud83d\ude00"})", R"({"a":"\ufffd\ud83d\ude00"})"},  // high, then a pair
      {R"({"a":"\ude00\ud83d"})", R"({"a":"\ufffd\ufffd"})"},              // reversed
      {R"({"a":"\ud800\n"})", R"({"a":"\ufffd\n"})"},
      {R"({"a":"\\ud800"})", R"({"a":"\\ud800"})"},  // an escaped backslash, then plain letters
      {R"({"a":"\\\ud800"})", R"({"a":"\\\ufffd"})"},
      {R"({"a":"\u00e9\u0041"})", R"({"a":"\u00e9\u0041"})"},
      {R"({"a":"\ud8"})", R"({"a":"\ud8"})"},  // malformed escape: left for the parser to refuse
      {R"({"a":"plain"})", R"({"a":"plain"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(repair_lone_surrogates(c.in), c.out) << c.in;
}

TEST(LoneSurrogates, RepairedMessageParses) {
  std::string page = R"({"cmd":"plugin:notification|notify","args":{"title":"t\udbff","body":"\ud83d\ude00 \udfff"}})";
  // With exceptions off, unparseable text gives a discarded value, so a lone surrogate alone makes
  // the whole message fail.
  EXPECT_TRUE(nlohmann::json::parse(page, nullptr, false).is_discarded());
  nlohmann::json message = nlohmann::json::parse(repair_lone_surrogates(page), nullptr, false);
  ASSERT_FALSE(message.is_discarded());
  EXPECT_EQ(message["args"]["title"], "t" + fffd);
  EXPECT_EQ(message["args"]["body"], "\xF0\x9F\x98\x80 " + fffd);
}

}  // namespace
}  // namespace qb
