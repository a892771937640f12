#pragma once
// Standard base64 (RFC 4648, with padding): HTTP bodies on the bridge, minisign keys and signatures.
#include <optional>
#include <string>
#include <string_view>

namespace qb {

std::string base64_encode(std::string_view bytes);
// Nullopt for anything but canonical padded base64: a missing or extra "=",
// a character outside the alphabet, or non-zero bits after the last byte.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace qb
