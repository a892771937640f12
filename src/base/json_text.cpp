#include "base/json_text.h"

#include <cstdlib>

namespace qb {
namespace {

// The code unit of a "\uXXXX" escape starting at text[at] (the backslash), or -1.
long escape_unit(const std::string& text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string repair_lone_surrogates(const std::string& json) {
  if (json.find("\\u") == std::string::npos) return json;
  std::string out;
  out.reserve(json.size());
  bool in_string = false;
  for (std::size_t i = 0; i < json.size();) {
    char c = json[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
      continue;
    }
    // A backslash as the very last character has no escape after it and is copied alone.
    if (c != '\\' || i + 1 >= json.size()) {
      out += c;
      ++i;
      continue;
    }
    long unit = escape_unit(json, i);
    if (unit < 0) {  // any other escape: copy it whole, so "\\u" stays literal
      out.append(json, i, 2);
      i += 2;
      continue;
    }
    if (is_high(unit) && is_low(escape_unit(json, i + 6))) {
      out.append(json, i, 12);
      i += 12;
    } else if (is_high(unit) || is_low(unit)) {
      out += "\\ufffd";
      i += 6;
    } else {
      out.append(json, i, 6);
      i += 6;
    }
  }
  return out;
}

}  // namespace qb
