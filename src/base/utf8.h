// The one UTF-8 decoder and encoder of the host. Malformed input decodes the
// way the WHATWG Encoding Standard (and Unicode's "maximal subpart" practice)
// says: each maximal malformed subpart becomes one U+FFFD, so E0 80 80 is
// three replacement characters and E2 82 (cut short) is one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

inline constexpr char32_t replacement_character = 0xFFFD;

// The scalar value at text[at], advancing `at` past it (at least one byte);
// U+FFFD for a malformed subpart. `at` must be inside the text.
char32_t next_utf8_scalar(std::string_view text, std::size_t& at);

// The whole text as scalar values.
std::u32string decode_utf8(std::string_view text);

// Appends the UTF-8 form of a scalar value (U+FFFD for a surrogate or a
// value beyond U+10FFFF).
void append_utf8(std::string& out, char32_t scalar);

// Number of UTF-16 code units the decoded text takes.
std::size_t utf16_length(std::string_view text);

// Appends the UTF-16 code units of the decoded text to `out` (a container of
// 16-bit units: std::wstring on Windows, a wiped buffer), exactly
// utf16_length(text) of them.
template <typename Units>
void append_utf16(Units& out, std::string_view text) {
  using Unit = typename Units::value_type;
  for (std::size_t at = 0; at < text.size();) {
    char32_t scalar = next_utf8_scalar(text, at);
    if (scalar >= 0x10000) {
      scalar -= 0x10000;
      out.push_back(static_cast<Unit>(0xD800 + (scalar >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + (scalar & 0x3FF)));
    } else {
      out.push_back(static_cast<Unit>(scalar));
    }
  }
}

}  // namespace qb
