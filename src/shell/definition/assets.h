// The web build carried inside the executable: exact-path look-up, each
// answer decompressed afresh, and the script hashes that travel with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// One stored file: its path as the page requests it ("/index.html") and its
// bytes as one Brotli stream.
struct EmbeddedFile {
  std::string_view path;
  const std::uint8_t* data;
  std::size_t size;
};

struct CspHash {
  enum class Kind { script, style } kind = Kind::script;
  std::string value;  // "'sha256-…'"
};

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

class EmbeddedAssets {
 public:
  // The file records are copied and sorted by the bytes of their paths; the
  // data they point at must outlive the object (the generated table does).
  EmbeddedAssets(std::span<const EmbeddedFile> files, std::vector<CspHash> global_hashes);

  // The table generated from dist/ when the program was built.
  static EmbeddedAssets from_build();

  // Exact, byte-for-byte path match; nullopt for an unknown path or data that
  // does not decompress.
  std::optional<Asset> lookup(std::string_view path) const;
  std::vector<std::string_view> list() const;
  // The SHA-256 hashes of the build's scripts.
  const std::vector<CspHash>& script_hashes() const { return global_hashes_; }

 private:
  std::vector<EmbeddedFile> files_;
  std::vector<CspHash> global_hashes_;
};

// Content type by extension: text/javascript for .js and .mjs, text/css,
// "text/html; charset=utf-8", image types, application/octet-stream otherwise.
std::string content_type_for(std::string_view path);

// Decompresses one Brotli stream; nullopt when it is not a complete, valid one.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data);

// 32×32 RGBA, rows top to bottom, fully opaque: a #4285F4 square with a white
// capital letter.
inline constexpr int kDefaultWindowIconSize = 32;
inline constexpr std::size_t kDefaultWindowIconBytes = std::size_t{kDefaultWindowIconSize} * kDefaultWindowIconSize * 4;
const std::array<std::uint8_t, kDefaultWindowIconBytes>& default_window_icon();

}  // namespace qb
