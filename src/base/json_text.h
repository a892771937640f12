#pragma once
// Page JSON as WebKit serialises it may carry lone UTF-16 surrogates
// ("\ud800" with no partner), which strict JSON readers refuse.
#include <string>

namespace qb {

// Replaces every \u escape of a lone surrogate with \ufffd; everything else,
// including well-formed pairs and escaped backslashes, stays as it is.
std::string repair_lone_surrogates(const std::string& json);

}  // namespace qb
