#pragma once
// The page's JSON text can carry a lone UTF-16 surrogate as an escape
// ("\ud800"), which no UTF-8 text can hold and the JSON parser refuses.
#include <string>
#include <string_view>

namespace qb {

// The JSON text with every \u escape of a lone surrogate turned into \ufffd;
// a high surrogate escape followed by a low one is a pair and stays.
std::string replace_lone_surrogate_escapes(std::string_view json_text);

}  // namespace qb
