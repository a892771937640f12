// minisign keys and signatures made here with libsodium.
#include <gtest/gtest.h>
#include <sodium.h>

#include "base/base64.h"
#include "shell/definition/app_config.h"
#include "shell/services/updater/minisign.h"

namespace qb {
namespace {

// Makes a fresh Ed25519 key pair with libsodium and writes files in the minisign layout. Each file
// is returned as base64 of its whole text, as the verifier takes it.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // An eight-byte id written after the algorithm tag in both files. A Signer with another id makes
  // signatures that verify_minisign refuses as made with another key.
  std::string key_id;

  explicit Signer(std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08") : key_id(std::move(id)) {
    // sodium_init returns 0 on its first call, 1 once already set up, and a negative value on
    // failure. The test accepts >= 0 because several Signers are made.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_key_file() const {
    // The key line is base64 of the "Ed" tag, the 8-byte id and the 32-byte public key. The whole
    // file text is then base64-encoded again.
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return base64_encode("untrusted comment: minisign public key\n" + base64_encode(raw) + "\n");
  }
  std::string sign(const std::string& raw_message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(raw_message.data()), raw_message.size(),
                         sk);
    return {reinterpret_cast<const char*>(sig), sizeof sig};
  }
  // A signature file; prehashed "ED" or legacy "Ed".
  std::string signature_file(const std::string& data, bool prehashed, const std::string& comment = "timestamp:1",
                             const std::string& signed_comment = "") const {
    // The prehashed "ED" form signs the 64-byte unkeyed BLAKE2b hash of the data, while the legacy
    // "Ed" form signs the data itself. The hash keeps the signed message at 64 bytes whatever the
    // data size.
    std::string message = data;
    if (prehashed) {
      unsigned char hash[64];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                         0);
      message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    std::string sig = sign(message);
    // The global signature covers the data signature followed by the comment text. Passing a
    // signed_comment that differs from comment gives a file whose written trusted comment is not
    // the one that was signed.
    std::string global = sign(sig + (signed_comment.empty() ? comment : signed_comment));
    // Four lines, each ending in "\n": untrusted comment, base64 of tag+id+signature, trusted
    // comment, and base64 of the global signature.
    std::string text = "untrusted comment: signature from minisign secret key\n" +
                       base64_encode(std::string(prehashed ? "ED" : "Ed") + key_id + sig) + "\n" +
                       "trusted comment: " + comment + "\n" + base64_encode(global) + "\n";
    return base64_encode(text);
  }
};

// Forms of a base64 text that a lax reader takes for the same bytes.
std::string without_padding(std::string text) {
  while (!text.empty() && text.back() == '=') text.pop_back();
  // Removes every trailing "=", leaving text that a strict reader must refuse.
  return text;
}
// Replaces the last character before the padding with the next letter of the alphabet. That
// changes only bits that decode to no byte, so "QQ==" becomes "QR==", and a lax reader gets the
// same byte from both.
std::string with_trailing_bits(std::string text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t last = text.find_last_not_of('=');
  // The input must end in "=". Otherwise last + 1 equals the size and this expectation fails.
  EXPECT_NE(last + 1, text.size()) << "needs a padded text: " << text;
  text[last] = alphabet[alphabet.find(text[last]) + 1];
  return text;
}

// The text with each line break made CRLF.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The signature file with its line `index` (0 to 3) replaced by edit(line).
template <typename Edit>
std::string edit_line(const std::string& signature, std::size_t index, Edit edit) {
  // Decodes the outer base64 to the four-line text. The signature given must be valid base64.
  std::string text = *base64_decode(signature);
  std::size_t begin = 0;
  // Moves past `index` line breaks: index 0 leaves begin at 0, and index 3 lands on the global
  // signature line.
  for (std::size_t i = 0; i < index; ++i) begin = text.find('\n', begin) + 1;
  std::size_t end = text.find('\n', begin);
  // Keeps everything around the edited line, its own line break included, and encodes the result
  // again.
  return base64_encode(text.substr(0, begin) + edit(text.substr(begin, end - begin)) + text.substr(end));
}

// Parses the Signer's public key file. A refusal fails the test and returns a default key.
MinisignPublicKey key_of(const Signer& s) {
  std::string error;
  auto key = parse_minisign_public_key(s.public_key_file(), error);
  EXPECT_TRUE(key) << error;
  return key.value_or(MinisignPublicKey{});
}

TEST(Minisign, SignaturesThatHoldAndOnesThatDoNot) {
  Signer signer, same_id_other_key;
  // An installer-like blob of 100002 bytes. The altered copy flips the lowest bit of byte 5000,
  // well past any prefix.
  std::string installer = "MZ" + std::string(100000, 'x');
  std::string altered = installer;
  altered[5000] ^= 0x01;
  const MinisignPublicKey key = key_of(signer);

  std::string good_ed = signer.signature_file(installer, true);
  // The same data, signed by a Signer with another key id.
  std::string wrong_key_id = Signer("\x09\x09\x09\x09\x09\x09\x09\x09").signature_file(installer, true);
  // A comment other than the one the global signature covers.
  auto forged_comment = [&] {
    std::string text = *base64_decode(good_ed);
    std::size_t at = text.find("timestamp:1");
    text.replace(at, 11, "timestamp:2");
    return base64_encode(text);
  }();
  // A signature whose outer text ends in "=", for the rows that take it away.
  std::string padded_ed = good_ed;
  // Outer padding depends on the text's length modulo 3. Each added "0" lengthens the comment, and
  // the file is signed again until its base64 ends in "=", which the padding rows need.
  for (std::string comment = "timestamp:1"; padded_ed.back() != '='; comment += "0")
    padded_ed = signer.signature_file(installer, true, comment);
  // The decoded four-line text, reused by the rows that add lines or change line breaks.
  const std::string good_text = *base64_decode(good_ed);

  struct Case {
    const char* what;
    std::string data;
    std::string signature;
    std::optional<std::string> error;
  };
  // Each row expects the exact optional from verify_minisign: nullopt when the signature holds,
  // otherwise this error text. The "empty file" row shows that zero bytes of data verify.
  std::vector<Case> cases = {
      {"prehashed ED", installer, good_ed, std::nullopt},
      {"legacy Ed", installer, signer.signature_file(installer, false), std::nullopt},
      {"empty file", "", signer.signature_file("", true), std::nullopt},
      {"altered byte, ED", altered, good_ed, "signature verification failed"},
      {"altered byte, Ed", altered, signer.signature_file(installer, false), "signature verification failed"},
      {"wrong key id", installer, wrong_key_id, "the signature was made with another key"},
      {"right id, other key", installer, same_id_other_key.signature_file(installer, true),
       "signature verification failed"},
      {"altered trusted comment", installer, forged_comment, "the trusted comment's signature does not verify"},
      {"global over another comment", installer, signer.signature_file(installer, true, "a", "b"),
       "the trusted comment's signature does not verify"},
      {"not base64", installer, "%%%", "the signature is not base64"},
      {"not a signature file", installer, base64_encode("hello\n"), "the signature is not a minisign signature"},
      {"unknown algorithm", installer,
       [&] {
         // Decodes the signature line, sets its second tag byte so the tag reads "EX", and encodes
         // it again. Everything else stays as signed.
         std::string text = *base64_decode(good_ed);
         std::size_t line = text.find('\n') + 1, end = text.find('\n', line);
         std::string raw = *base64_decode(text.substr(line, end - line));
         raw[1] = 'X';
         return base64_encode(text.substr(0, line) + base64_encode(raw) + text.substr(end));
       }(),
       "the signature uses an unknown algorithm"},
      // Read strictly, as minisign reads them: one text for one signature.
      {"outer text without its \"=\"", installer, without_padding(padded_ed), "the signature is not base64"},
      {"outer text with an extra \"=\"", installer, padded_ed + "=", "the signature is not base64"},
      {"outer text with a group of \"=\"", installer, good_ed + "====", "the signature is not base64"},
      {"outer text with bits after its last byte", installer, with_trailing_bits(padded_ed),
       "the signature is not base64"},
      {"signature line without its \"=\"", installer, edit_line(good_ed, 1, without_padding),
       "the signature is not a minisign signature"},
      {"signature line with bits after its last byte", installer, edit_line(good_ed, 1, with_trailing_bits),
       "the signature is not a minisign signature"},
      {"global signature line with an extra \"=\"", installer,
       edit_line(good_ed, 3, [](const std::string& line) { return line + "="; }),
       "the signature is not a minisign signature"},
      {"global signature line with bits after its last byte", installer, edit_line(good_ed, 3, with_trailing_bits),
       "the signature is not a minisign signature"},
      {"a fifth line", installer, base64_encode(good_text + "extra\n"), "the signature is not a minisign signature"},
      {"a fifth line without a line break", installer, base64_encode(good_text + "extra"),
       "the signature is not a minisign signature"},
      {"a fifth line after an empty one", installer, base64_encode(good_text + "\nextra\n"),
       "the signature is not a minisign signature"},
      {"a fifth line of a space", installer, base64_encode(good_text + " \n"),
       "the signature is not a minisign signature"},
      {"an empty line between the lines", installer, base64_encode("\n" + good_text),
       "the signature is not a minisign signature"},
      {"CRLF lines, a fifth line", installer, base64_encode(crlf(good_text) + "extra\r\n"),
       "the signature is not a minisign signature"},
      // Empty lines at the end, as an editor or a release tool leaves them.
      {"an empty fifth line", installer, base64_encode(good_text + "\n"), std::nullopt},
      {"two empty lines at the end", installer, base64_encode(good_text + "\n\n"), std::nullopt},
      {"CRLF lines", installer, base64_encode(crlf(good_text)), std::nullopt},
      {"CRLF lines ending in an empty line", installer, base64_encode(crlf(good_text) + "\r\n"), std::nullopt},
      {"no line break after the fourth line", installer, base64_encode(good_text.substr(0, good_text.size() - 1)),
       std::nullopt},
  };
  // The comparison checks both whether an error is present and its exact text.
  for (const Case& c : cases) EXPECT_EQ(verify_minisign(key, c.data, c.signature), c.error) << c.what;
}

TEST(Minisign, PublicKeyText) {
  std::string error;
  // An empty text must be refused. This row does not check the error text.
  EXPECT_FALSE(parse_minisign_public_key("", error));
  EXPECT_FALSE(parse_minisign_public_key("not base64!", error));
  EXPECT_EQ(error, "the updater public key is not base64");
  // The key line "AAAA" decodes to three bytes, far shorter than the tag, id and key.
  EXPECT_FALSE(parse_minisign_public_key(base64_encode("untrusted comment: x\nAAAA\n"), error));
  EXPECT_EQ(error, "the updater public key is not a minisign Ed25519 key");
  EXPECT_FALSE(parse_minisign_public_key(base64_encode("RWQ...\n"), error));
  // Padding a lax reader would skip, on the file and on its key line.
  Signer signer;
  const std::string file = signer.public_key_file();
  EXPECT_TRUE(parse_minisign_public_key(file, error)) << error;
  // A group of "=" after the outer padding makes the whole text fail as base64.
  EXPECT_FALSE(parse_minisign_public_key(file + "====", error));
  EXPECT_EQ(error, "the updater public key is not base64");
  std::string text = *base64_decode(file);
  // Inserts "====" before the final line break, at the end of the key line. The outer text stays
  // valid base64, so the refusal must come from reading the key line.
  text.insert(text.rfind('\n'), "====");
  EXPECT_FALSE(parse_minisign_public_key(base64_encode(text), error));
  EXPECT_EQ(error, "the updater public key is not a minisign Ed25519 key");
  // The key this build is configured with.
  EXPECT_TRUE(parse_minisign_public_key(deployment_settings().updater_public_key, error)) << error;
}

}  // namespace
}  // namespace qb
