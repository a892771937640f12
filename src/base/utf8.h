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

}  // namespace qb
