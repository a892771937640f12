#pragma once
// Notification texts come from other members' messages: whatever arrives is
// turned into valid UTF-8 that a notification server accepts.
#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

inline constexpr std::size_t notification_title_max_chars = 256;
inline constexpr std::size_t notification_body_max_chars = 2048;

// Malformed UTF-8 (one U+FFFD per maximal malformed part), encoded surrogates,
// control characters other than tab, line feed and carriage return, and the
// non-characters U+FFFE and U+FFFF become U+FFFD. A text longer than max_chars
// code points is cut to max_chars - 1 and ends with "…".
std::string clean_notification_text(std::string_view text, std::size_t max_chars);

}  // namespace qb
