/*
 * Serves the embedded web build. EmbeddedAssets keeps a path-sorted copy of the generated file
 * records and answers exact-path look-ups by binary search; on each hit it decompresses the stored
 * Brotli stream and tags the result with a content type taken from the extension. from_build wraps
 * the generated tables and turns every generated hash into a script-kind CspHash.
 */
#include "shell/definition/assets.h"

#include <algorithm>

#include <brotli/decode.h>

namespace qb {

namespace generated {
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
extern const char* const kScriptHashes[];
extern const std::size_t kScriptHashCount;
}  // namespace generated

EmbeddedAssets::EmbeddedAssets(std::span<const EmbeddedFile> files, std::vector<CspHash> global_hashes)
    : files_(files.begin(), files.end()), global_hashes_(std::move(global_hashes)) {
  // The lower_bound in lookup depends on this ordering. Both sides compare string_views, so the
  // order is by raw bytes.
  std::sort(files_.begin(), files_.end(), [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; });
}

EmbeddedAssets EmbeddedAssets::from_build() {
  std::vector<CspHash> hashes;
  hashes.reserve(generated::kScriptHashCount);
  for (std::size_t i = 0; i < generated::kScriptHashCount; ++i)
    hashes.push_back({CspHash::Kind::script, generated::kScriptHashes[i]});
  return {{generated::kEmbeddedFiles, generated::kEmbeddedFileCount}, std::move(hashes)};
}

std::optional<Asset> EmbeddedAssets::lookup(std::string_view path) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const EmbeddedFile& file, std::string_view p) { return file.path < p; });
  // lower_bound finds the first path not less than the request, so a path that is not equal means
  // the request is absent.
  if (it == files_.end() || it->path != path) return std::nullopt;
  // Each look-up decompresses anew and returns its own copy of the bytes; nothing is cached.
  std::optional<std::vector<std::uint8_t>> bytes = brotli_decompress({it->data, it->size});
  if (!bytes) return std::nullopt;
  return Asset{std::move(*bytes), content_type_for(path)};
}

std::vector<std::string_view> EmbeddedAssets::list() const {
  std::vector<std::string_view> paths;
  paths.reserve(files_.size());
  for (const EmbeddedFile& file : files_) paths.push_back(file.path);
  return paths;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  // Starts at the stored size and doubles whenever the decoder wants more room.
  std::vector<std::uint8_t> out(std::max<std::size_t>(data.size(), 64));
  const std::uint8_t* next_in = data.data();
  std::size_t available_in = data.size();
  std::size_t total = 0;
  BrotliDecoderResult result;
  while (true) {
    std::uint8_t* next_out = out.data() + total;
    std::size_t available_out = out.size() - total;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // total counts the bytes written so far, so once the buffer has grown, the next pass resumes
    // writing after them.
    total = out.size() - available_out;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    out.resize(out.size() * 2);
  }
  BrotliDecoderDestroyInstance(state);
  // Truncated, corrupt, or followed by bytes that are not part of the stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  out.resize(total);
  return out;
}

std::string content_type_for(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot in a directory name does not count: "/v1.2/readme" gives octet-stream, while
  // "/app.min.JS" lowercases to "js" and gives text/javascript.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  struct Type {
    const char* ext;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
  };
  for (const Type& type : kTypes)
    if (ext == type.ext) return type.type;
  return "application/octet-stream";
}

}  // namespace qb
