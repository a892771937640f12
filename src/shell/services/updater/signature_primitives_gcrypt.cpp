// The primitives on libgcrypt (the Windows build: Debian packages libgcrypt
// for mingw-w64, libsodium not).
#include <gcrypt.h>

#include <stdexcept>

#include "shell/services/updater/signature_primitives.h"

namespace qb {
namespace {

// Runs libgcrypt's start-up once. The version check comes first, secure memory is switched off,
// and initialization is marked finished. A failure throws on every later call.
void ensure_gcrypt() {
  static const bool ready = [] {
    if (!gcry_check_version(GCRYPT_VERSION)) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  if (!ready) throw std::runtime_error("libgcrypt cannot start");
}

}  // namespace

bool ed25519_verify(const Ed25519Signature& signature, std::string_view message, const Ed25519PublicKey& key) {
  ensure_gcrypt();
  gcry_sexp_t public_key = nullptr;
  gcry_sexp_t signed_value = nullptr;
  gcry_sexp_t data = nullptr;
  // The && chain stops at the first failure and leaves later handles null; all three are released
  // after. The 64-byte signature splits into r (the first 32 bytes) and s (the last 32). The eddsa
  // flag on the data passes the message itself, with SHA-512 named as the hash Ed25519 uses
  // inside.
  bool ok = gcry_sexp_build(&public_key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                            static_cast<int>(key.size()), key.data()) == 0 &&
            gcry_sexp_build(&signed_value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                            signature.data() + 32) == 0 &&
            gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                            static_cast<int>(message.size()), message.data()) == 0 &&
            gcry_pk_verify(signed_value, data, public_key) == 0;
  gcry_sexp_release(public_key);
  gcry_sexp_release(signed_value);
  gcry_sexp_release(data);
  return ok;
}

Blake2b512 blake2b_512(std::string_view data) {
  ensure_gcrypt();
  Blake2b512 hash{};
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, hash.data(), data.data(), data.size());
  return hash;
}

}  // namespace qb
