// The update signature primitives on libgcrypt, as the Windows program links
// them, against the published test vectors (RFC 8032, RFC 7693).
#include <gtest/gtest.h>

#include <string>

#include "shell/services/updater/signature_primitives.h"

namespace qb {
namespace {

// Turns the first 2N hex digits into N bytes, two digits per byte parsed in base 16; a shorter
// string makes substr or stoi throw.
template <std::size_t N>
std::array<std::uint8_t, N> from_hex(const std::string& hex) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
  return out;
}

TEST(SignatureGcryptWin32, Ed25519VerifiesTheVectorsAndRefusesAlterations) {
  struct Case {
    std::string key, message, signature;
  } cases[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595b"
       "be24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "\x72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb430"
       "2aeeb00d291612bb0c00"},
  };
  // Each case must verify as given, then fail once the message gains one byte or the signature has
  // one bit flipped.
  for (const auto& c : cases) {
    // from_hex<32> and from_hex<64> size the key and the signature as Ed25519 needs them: 32 and
    // 64 bytes.
    auto key = from_hex<32>(c.key);
    auto signature = from_hex<64>(c.signature);
    EXPECT_TRUE(ed25519_verify(signature, c.message, key)) << c.key;
    EXPECT_FALSE(ed25519_verify(signature, c.message + "x", key)) << c.key;
    auto altered = signature;
    // Byte 10 lies in the signature's first 32 bytes, its R half; XOR with 1 flips only its lowest
    // bit.
    altered[10] ^= 1;
    EXPECT_FALSE(ed25519_verify(altered, c.message, key)) << c.key;
  }
}

TEST(SignatureGcryptWin32, Blake2b512OfAbc) {
  // The digest is compared as a whole array, so every byte of the 512-bit output must match.
  EXPECT_EQ(blake2b_512("abc"),
            from_hex<64>("ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533"
                         "cc9518d38aa8dbf1925ab92386edd4009923"));
}

}  // namespace
}  // namespace qb
