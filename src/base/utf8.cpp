/*
 * Decodes UTF-8 one scalar value at a time in next_utf8_scalar, which decode_utf8 and utf16_length
 * both step through, so they agree on where each U+FFFD falls; append_utf8 encodes the other way.
 */
#include "base/utf8.h"

namespace qb {

char32_t next_utf8_scalar(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int needed = 0;
  char32_t scalar = 0;
  // The allowed range of the next byte; only the second byte's is narrower,
  // which rules out overlong forms, surrogates and values beyond U+10FFFF.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  // Bytes 80 to C1 and F5 to FF cannot lead a sequence and become one U+FFFD each.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    scalar = lead & 0x0F;
    // E0 needs A0 or more after it and F0 needs 90, which rules out overlong forms; ED stops at
    // 9F, before the surrogates, and F4 at 8F, so nothing passes U+10FFFF.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return replacement_character;
  }
  for (int k = 0; k < needed; ++k) {
    // A byte that cannot continue the sequence ends it and is read again.
    if (at >= text.size()) return replacement_character;
    const auto byte = static_cast<unsigned char>(text[at]);
    // The offending byte is left unread: E2 82 41 gives U+FFFD, then 'A'.
    if (byte < lower || byte > upper) return replacement_character;
    lower = 0x80;
    upper = 0xBF;
    scalar = (scalar << 6) | (byte & 0x3F);
    ++at;
  }
  return scalar;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) out += next_utf8_scalar(text, at);
  return out;
}

void append_utf8(std::string& out, char32_t scalar) {
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = replacement_character;
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  // A scalar from U+10000 up takes a surrogate pair; U+FFFD counts as one unit, as append_utf16
  // writes it.
  for (std::size_t at = 0; at < text.size();) units += next_utf8_scalar(text, at) >= 0x10000 ? 2 : 1;
  return units;
}

}  // namespace qb
