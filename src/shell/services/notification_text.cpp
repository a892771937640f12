/*
 * Cleans notification text by decoding it scalar by scalar, replacing unwanted code points with
 * U+FFFD and cutting overlong text to end with an ellipsis.
 */
#include "shell/services/notification_text.h"

#include "base/utf8.h"

namespace qb {
namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6";

bool acceptable(char32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

std::string clean_notification_text(std::string_view text, std::size_t max_chars) {
  std::string out;
  out.reserve(text.size() < 4 * max_chars ? text.size() : 4 * max_chars);
  std::size_t count = 0;
  std::size_t cut_at = 0;  // byte length after max_chars - 1 scalars
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = next_utf8_scalar(text, i);
    // cut_at marks where to truncate. With max_chars 3 and "abcd", cut_at becomes 2 before "c" is
    // added; on reaching "d" the output is cut to "ab" and "…" is appended. A text of exactly
    // max_chars scalars is kept whole.
    if (count + 1 == max_chars) cut_at = out.size();
    if (count == max_chars) {
      // With max_chars 0 the first scalar already exceeds the limit, so any non-empty text becomes
      // empty.
      if (max_chars == 0) return {};
      out.resize(cut_at);
      out += ellipsis;
      return out;
    }
    append_utf8(out, acceptable(cp) ? cp : replacement_character);
    ++count;
  }
  return out;
}

}  // namespace qb
