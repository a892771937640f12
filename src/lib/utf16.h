// The UTF-16 size of a UTF-8 text, for the credential store's size rules.
#pragma once

#include <cstddef>
#include <string_view>

namespace qb {

// Number of UTF-16 code units the text takes; a malformed UTF-8 sequence
// counts as one replacement character.
std::size_t utf16_length(std::string_view utf8);

}  // namespace qb
