// Signatures of installer-sized files, both kinds: ones made by the minisign
// CLI and ones made here with libsodium. The same suite runs natively and
// under Wine, against the verifier each program links.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <string>

#include "shell/services/updater/minisign.h"

namespace qb {
namespace {

// 1 MiB of varied bytes; the CLI signed exactly this.
std::string mebibyte() {
  std::string data(1 << 20, '\0');
  for (std::uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761U) >> 24);
  return data;
}

// Made once with a throwaway key, whose secret half is gone:
//   minisign -G -W -p test.pub -s test.key
//   minisign -S -l -s test.key -m data.bin -x legacy.minisig -t 'test fixture, legacy'
//   minisign -S -s test.key -m data.bin -x prehashed.minisig -t 'test fixture, prehashed'
// and each file's text in base64, as the configuration and the manifest carry them.
constexpr const char* cli_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjMxODBEOENCQTgzRkI5NwpSV1NYKzRPNmpBMFlZNTc2WUJGZXlLeFBXKz"
    "BlSzBIV3ZTRGl6ci91cHdtSDJiNTFGSlF3NnNwego=";
constexpr const char* cli_legacy_signature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldTWCs0TzZqQTBZWTQ0ekllc2lGc0pPbkpqeU"
    "NqenBjOVlwdE1mVkhCcXgwUmM2ckRZcC9wNVdEWENMVkdhcjFrSzUzWGROYWc0bHZiamRXVksvbVZCZGh3OUcwMVMvNEFZPQp0cnVzdGVkIGNv"
    "bW1lbnQ6IHRlc3QgZml4dHVyZSwgbGVnYWN5CnBaWmRYYjYzT0dPWjBySFZxTHkxM2w0aUlSa3FWVEdWdE96OFNhd2MrMExtUmp2aEhacmhmQ2"
    "F0Qzl0SjFQV1NVT1NUZ2ZpaDZ2bGszb093TmUySERBPT0K";
constexpr const char* cli_prehashed_signature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVTWCs0TzZqQTBZWTB5ZkdqN3B2c1FWZkV3ej"
    "Vyd3lJdmttWEdMKzkzNVp6ODF6b1YrSG4ydGY3QmxIY3ZFWjRZVVNGWit2ZVlNdE1SQlphRzVDN1lOZzRQWEJmYjRya0FVPQp0cnVzdGVkIGNv"
    "bW1lbnQ6IHRlc3QgZml4dHVyZSwgcHJlaGFzaGVkCmJmdGR3WnltWDV0azRlNFpQVWduMnBrdmZDb3pJQVdobFBqak1FLzR2VklLTFdIWWhTL2"
    "9WWmYyUHBET1FTR2c3L1lkalNTZUppOHlmUkRCcmxKTkJRPT0K";

std::string flipped(std::string data, std::size_t at) {
  data[at] = static_cast<char>(data[at] ^ 0x01);
  return data;
}

std::string to_base64(const std::string& raw) {
  std::string out(sodium_base64_encoded_len(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating zero
  return out;
}

TEST(UpdateSignature, CliSignaturesOfAMebibyteHoldAndOneFlippedBitIsRefused) {
  std::string error;
  auto key = parse_minisign_public_key(cli_public_key, error);
  ASSERT_TRUE(key) << error;
  const std::string data = mebibyte();
  const std::optional<std::string> good;
  const std::optional<std::string> bad = "signature verification failed";
  struct Case {
    const char* what;
    std::string data;
    const char* signature;
    std::optional<std::string> result;
  } cases[] = {
      {"legacy", data, cli_legacy_signature, good},
      {"prehashed", data, cli_prehashed_signature, good},
      {"legacy, first bit flipped", flipped(data, 0), cli_legacy_signature, bad},
      {"legacy, a bit in the middle flipped", flipped(data, data.size() / 2), cli_legacy_signature, bad},
      {"prehashed, last bit flipped", flipped(data, data.size() - 1), cli_prehashed_signature, bad},
      {"legacy, one byte short", data.substr(0, data.size() - 1), cli_legacy_signature, bad},
  };
  for (const Case& c : cases) EXPECT_EQ(verify_minisign(*key, c.data, c.signature), c.result) << c.what;
}

// Sizes on both sides of 64 KiB, where a verifier that puts the whole message
// into one buffer of 16-bit length gives up.
TEST(UpdateSignature, BothKindsHoldAtEverySizeAroundSixtyFourKibibytes) {
  ASSERT_GE(sodium_init(), 0);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  const std::string key_id = "\x11\x22\x33\x44\x55\x66\x77\x88";
  auto sign = [&](const std::string& message) {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  };
  auto signature_file = [&](const std::string& data, bool prehashed) {
    std::string message = data;
    if (prehashed) {
      unsigned char hash[64];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                         0);
      message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    const std::string sig = sign(message);
    return to_base64("untrusted comment: signature\n" + to_base64((prehashed ? "ED" : "Ed") + key_id + sig) +
                     "\ntrusted comment: size\n" + to_base64(sign(sig + "size")) + "\n");
  };
  std::string error;
  auto key = parse_minisign_public_key(
      to_base64("untrusted comment: key\n" +
                to_base64("Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n"),
      error);
  ASSERT_TRUE(key) << error;

  const std::string whole = mebibyte();
  for (std::size_t size : {std::size_t{0}, std::size_t{65472}, std::size_t{65473}, std::size_t{65535},
                           std::size_t{65536}, std::size_t{65537}, std::size_t{3 << 20}}) {
    std::string data = whole.substr(0, size);
    while (data.size() < size) data.append(whole, 0, size - data.size());
    for (bool prehashed : {false, true}) {
      const std::string signature = signature_file(data, prehashed);
      EXPECT_EQ(verify_minisign(*key, data, signature), std::nullopt) << size << (prehashed ? " ED" : " Ed");
      if (size == 0) continue;
      EXPECT_EQ(verify_minisign(*key, flipped(data, size - 1), signature), "signature verification failed")
          << size << (prehashed ? " ED" : " Ed");
    }
  }
}

}  // namespace
}  // namespace qb
