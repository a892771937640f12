// The primitives on libsodium.
#include <sodium.h>

#include <stdexcept>

#include "shell/services/updater/signature_primitives.h"

namespace qb {
namespace {

// sodium_init runs once, as a function-local static. If it fails, every later call throws instead
// of using a library that did not start.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

bool ed25519_verify(const Ed25519Signature& signature, std::string_view message, const Ed25519PublicKey& key) {
  ensure_sodium();
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

// crypto_generichash with a null key and zero key length is the unkeyed BLAKE2b, here at its
// 64-byte output length.
Blake2b512 blake2b_512(std::string_view data) {
  ensure_sodium();
  Blake2b512 hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                     nullptr, 0);
  return hash;
}

}  // namespace qb
