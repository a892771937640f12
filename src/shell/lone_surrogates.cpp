#include "shell/lone_surrogates.h"

#include <optional>

namespace qb {
namespace {

// The code unit of a "\uXXXX" escape starting at i, when there is one.
std::optional<unsigned> escape_at(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    char c = s[k];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view json_text) {
  if (json_text.find("\\u") == std::string_view::npos) return std::string(json_text);
  std::string out;
  out.reserve(json_text.size());
  std::size_t i = 0;
  while (i < json_text.size()) {
    char c = json_text[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    auto unit = escape_at(json_text, i);
    if (!unit) {
      // Any other escape, "\\" among them, is two characters as it stands.
      out.append(json_text.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      auto next = escape_at(json_text, i + 6);
      if (next && is_low(*next)) {
        out.append(json_text.substr(i, 12));
        i += 12;
        continue;
      }
    }
    // This covers a high surrogate with no low one after it, and any low surrogate not preceded by
    // a high one.
    if (is_high(*unit) || is_low(*unit)) out += "\\ufffd";
    else out.append(json_text.substr(i, 6));
    i += 6;
  }
  return out;
}

}  // namespace qb
