#pragma once
// The two primitives that minisign signatures rest on (libsodium); both take
// data of any length.
#include <array>
#include <cstdint>
#include <string_view>

namespace qb {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
using Blake2b512 = std::array<std::uint8_t, 64>;

bool ed25519_verify(const Ed25519Signature& signature, std::string_view message, const Ed25519PublicKey& key);
Blake2b512 blake2b_512(std::string_view data);

}  // namespace qb
