#pragma once
// minisign public keys and signatures, as the configuration and the update
// manifest carry them: base64 of the whole .pub / .minisig file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/services/updater/signature_primitives.h"

namespace qb {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  Ed25519PublicKey key{};
};

// Nullopt with the reason in error when the text is not such a key.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file, std::string& error);

// Checks a signature file over data: the key id, the signature over the data
// ("Ed") or over its BLAKE2b-512 hash ("ED"), and the global signature over
// the signature and the trusted comment. Nullopt when all hold, else why not.
std::optional<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view data,
                                           std::string_view base64_signature_file);

}  // namespace qb
