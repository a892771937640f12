#include "shell/services/notification_text.h"

namespace qb {
namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// One scalar value at i, advancing i past it; a malformed part (the longest
// prefix of a valid sequence, at least one byte) gives U+FFFD.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = at(i++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return replacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return replacement;
    unsigned char b = at(i);
    if (k == 0 ? (b < low || b > high) : (b & 0xC0) != 0x80) return replacement;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

bool acceptable(char32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  return cp != 0xFFFE && cp != 0xFFFF;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string clean_notification_text(std::string_view text, std::size_t max_chars) {
  std::string out;
  out.reserve(text.size() < 4 * max_chars ? text.size() : 4 * max_chars);
  std::size_t count = 0;
  std::size_t cut_at = 0;  // byte length after max_chars - 1 scalars
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = next_scalar(text, i);
    if (count + 1 == max_chars) cut_at = out.size();
    if (count == max_chars) {
      if (max_chars == 0) return {};
      out.resize(cut_at);
      out += ellipsis;
      return out;
    }
    append_utf8(out, acceptable(cp) ? cp : replacement);
    ++count;
  }
  return out;
}

}  // namespace qb
