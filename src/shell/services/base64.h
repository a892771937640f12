#pragma once
// Standard base64 (RFC 4648, with padding) for HTTP bodies on the bridge.
#include <optional>
#include <string>
#include <string_view>

namespace qb {

std::string base64_encode(std::string_view bytes);
// Nullopt for text that is not valid padded or unpadded base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace qb
