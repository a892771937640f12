/*
 * Decodes a minisign public key and a minisign signature file, each given as base64 of the whole
 * file, and checks the signature. The checks run in order: the algorithm, the key id, the Ed25519
 * signature over the data or over its BLAKE2b-512 hash, then the global signature over the
 * signature and the trusted comment. Every failure gives a short reason text. The cryptography
 * itself is left to ed25519_verify and blake2b_512.
 */
#include "shell/services/updater/minisign.h"

#include <cstring>
#include <vector>

#include "base/base64.h"

namespace qb {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Splits on '\n' and drops one trailing '\r' from each line, so "a\r\nb" gives "a" and "b". A
// final newline adds no empty line, but "a\n\n" gives "a" and one empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies N bytes starting at offset at. Nothing here checks bounds, so callers must check the
// decoded size first.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, const std::string& from, std::size_t at) {
  std::memcpy(out.data(), from.data() + at, N);
}

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file, std::string& error) {
  auto file = base64_decode(base64_file);
  if (!file) {
    error = "the updater public key is not base64";
    return std::nullopt;
  }
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) {
    error = "the updater public key is not a minisign public key";
    return std::nullopt;
  }
  auto raw = base64_decode(lines[1]);
  // 42 bytes means 2 algorithm bytes, the 8-byte key id copied from offset 2, and the 32-byte key
  // copied from offset 10.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
    error = "the updater public key is not a minisign Ed25519 key";
    return std::nullopt;
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, *raw, 2);
  copy_bytes(key.key, *raw, 10);
  return key;
}

std::optional<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view data,
                                           std::string_view base64_signature_file) {
  auto file = base64_decode(base64_signature_file);
  if (!file) return std::string("the signature is not base64");
  auto lines = lines_of(*file);
  // Four lines and nothing after them but empty lines, which an editor or a
  // release tool may add at the end.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return std::string("the signature is not a minisign signature");
  auto raw = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes means 2 algorithm bytes, the 8-byte key id and the 64-byte signature at offset 10.
  // The global signature on its own is 64 bytes.
  if (!raw || raw->size() != 74 || !global || global->size() != 64)
    return std::string("the signature is not a minisign signature");

  bool prehashed;
  if (raw->compare(0, 2, "ED") == 0) {
    prehashed = true;
  } else if (raw->compare(0, 2, "Ed") == 0) {
    prehashed = false;
  } else {
    return std::string("the signature uses an unknown algorithm");
  }
  // The key id is compared before any cryptography, so a file signed with another key gets its own
  // reason.
  if (std::memcmp(raw->data() + 2, key.key_id.data(), key.key_id.size()) != 0)
    return std::string("the signature was made with another key");
  Ed25519Signature signature;
  copy_bytes(signature, *raw, 10);

  bool good;
  if (prehashed) {
    Blake2b512 hash = blake2b_512(data);
    good =
        ed25519_verify(signature, std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()), key.key);
  } else {
    good = ed25519_verify(signature, data, key.key);
  }
  if (!good) return std::string("signature verification failed");

  // The trusted comment is bound to the signature by the global signature.
  std::string signed_comment(reinterpret_cast<const char*>(signature.data()), signature.size());
  // The signed bytes are the 64 signature bytes followed by the comment text after its prefix.
  // Changing either the comment or the data signature makes this check fail.
  signed_comment += lines[2].substr(trusted_prefix.size());
  Ed25519Signature global_signature;
  copy_bytes(global_signature, *global, 0);
  if (!ed25519_verify(global_signature, signed_comment, key.key))
    return std::string("the trusted comment's signature does not verify");
  return std::nullopt;
}

}  // namespace qb
