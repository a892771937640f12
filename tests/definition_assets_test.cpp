/*
 * Checks the web build embedded in the program against the dist directory on disk, using the
 * directory named by QB_DIST_DIR as the reference. File by file, the tests compare the list of
 * paths, the bytes, the content types and the CSP script hashes, recomputing each hash with
 * OpenSSL. Lookup is exercised with near-miss paths and with a small fixture table holding a good,
 * a truncated and a corrupt Brotli stream. The Brotli decoder and the extension-to-type mapping
 * are tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include "shell/definition/assets.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode. A file that cannot be opened yields an empty vector, not an
// error.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The web build on disk, as the page would request its files.
std::vector<std::pair<std::string, fs::path>> dist_files() {
  // Keys are request paths: the path relative to root, in forward-slash form with a leading '/',
  // so dist/assets/a.js becomes "/assets/a.js".
  std::vector<std::pair<std::string, fs::path>> files;
  const fs::path root = QB_DIST_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files.emplace_back("/" + fs::relative(entry.path(), root).generic_string(), entry.path());
  // Sorting the pairs sorts by request path, which is unique per file; this gives the order the
  // embedded list is compared in.
  std::sort(files.begin(), files.end());
  return files;
}

// Builds a CSP source in the form 'sha256-BASE64'. A 32-byte digest encodes to 44 base64
// characters, so the result is 1 + 7 + 44 + 1 = 53 characters, the length checked below.
std::string csp_sha256(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  // EVP_EncodeBlock writes 44 characters plus a terminating NUL for a SHA-256 digest, well within
  // 64. The returned count excludes the NUL.
  unsigned char base64[64] = {};
  int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), static_cast<std::size_t>(written)) + "'";
}

// Compresses at quality 11, the highest Brotli level.
std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
  std::size_t size = out.size();
  // EXPECT rather than ASSERT, because gtest ASSERT macros can only be used in functions that
  // return void.
  EXPECT_TRUE(
      BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(), raw.data(), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedWebBuild, HoldsEveryFileOfDistWithItsExactBytes) {
  EmbeddedAssets assets = EmbeddedAssets::from_build();
  auto files = dist_files();
  ASSERT_FALSE(files.empty());
  std::vector<std::string> on_disk;
  on_disk.reserve(files.size());
  for (const auto& [path, full] : files) on_disk.push_back(path);
  const std::vector<std::string_view> listed = assets.list();
  std::vector<std::string> embedded(listed.begin(), listed.end());
  // The two lists are compared in order, so the embedded list must be sorted by path exactly as
  // dist_files() sorts.
  ASSERT_EQ(embedded, on_disk) << "the embedded table is older than dist/; rebuild";
  for (const auto& [path, full] : files) {
    std::optional<Asset> asset = assets.lookup(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_TRUE(asset->bytes == read_file(full)) << path << " differs from the file on disk";
    EXPECT_EQ(asset->content_type, content_type_for(path));
  }
  std::optional<Asset> page = assets.lookup("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  std::string html(page->bytes.begin(), page->bytes.end());
  // The page comes with its start screens: the neutral shell, and the sign-in screen in #root.
  EXPECT_NE(html.find("<div id=\"qb-start\" class=\"qb-shell\">"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"><main class=\"qb-shell\"><div class=\"qb-login\">"), std::string::npos);
}

// Zeroing the bytes of the first result must not change the second, which shows that each lookup
// returns its own decoded copy.
TEST(EmbeddedWebBuild, EachLookUpDecompressesAfresh) {
  EmbeddedAssets assets = EmbeddedAssets::from_build();
  std::optional<Asset> first = assets.lookup("/index.html");
  ASSERT_TRUE(first);
  first->bytes.assign(first->bytes.size(), 0);
  std::optional<Asset> second = assets.lookup("/index.html");
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->bytes == read_file(fs::path(QB_DIST_DIR) / "index.html"));
}

// Only .js and .mjs files contribute hashes, and they contribute them in the same sorted path
// order as the build list.
TEST(EmbeddedWebBuild, ScriptHashesMatchTheJavaScriptFilesInPathOrder) {
  EmbeddedAssets assets = EmbeddedAssets::from_build();
  std::vector<std::string> expected;
  for (const auto& [path, full] : dist_files())
    if (path.ends_with(".js") || path.ends_with(".mjs")) expected.push_back(csp_sha256(read_file(full)));
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> actual;
  for (const CspHash& hash : assets.script_hashes()) {
    EXPECT_EQ(hash.kind, CspHash::Kind::script);
    EXPECT_EQ(hash.value.size(), 53u) << hash.value;
    actual.push_back(hash.value);
  }
  EXPECT_EQ(actual, expected);
}

// Paths must match byte for byte. Upper-casing every letter or only the first, dropping or
// doubling the leading slash, adding a trailing slash, a query, a fragment, a space or a NUL, or
// prefixing a dot all fail to match.
TEST(EmbeddedWebBuild, OnlyTheExactPathFindsAFile) {
  EmbeddedAssets assets = EmbeddedAssets::from_build();
  for (std::string_view stored : assets.list()) {
    std::string path(stored);
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string one_capital = path;
    auto letter = std::find_if(one_capital.begin(), one_capital.end(), [](unsigned char c) { return std::islower(c); });
    if (letter != one_capital.end()) *letter = static_cast<char>(std::toupper(*letter));
    for (const std::string& variant : {upper, one_capital, path.substr(1), "/" + path, path + "/", path + "?v=1",
                                       path + "#x", path + " ", "." + path, path + std::string(1, '\0')})
      EXPECT_FALSE(assets.lookup(variant)) << variant;
  }
  // Directory prefixes and paths with dot segments are not normalized into stored files.
  for (const char* path : {"", "/", "/assets", "/assets/", "/missing.js", "/../index.html", "/./index.html"})
    EXPECT_FALSE(assets.lookup(path)) << path;
}

// The entries are given out of path order, yet list() is expected back sorted, so the table orders
// its entries itself.
TEST(EmbeddedAssetsTable, LooksUpAFixtureTableAndRefusesCorruptData) {
  const std::vector<std::uint8_t> page = {'<', 'p', '>', 'h', 'i'};
  const std::vector<std::uint8_t> packed = brotli(page);
  const std::vector<std::uint8_t> corrupt = {0x1b, 0xff, 0xff, 0xff, 0x00};
  // The /c.js entry reuses the good stream minus its last byte, so it fails only because the
  // stream ends early.
  const EmbeddedFile files[] = {
      {"/c.js", packed.data(), packed.size() - 1},  // truncated stream
      {"/a.html", packed.data(), packed.size()},
      {"/b.bin", corrupt.data(), corrupt.size()},
  };
  EmbeddedAssets assets(files, {{CspHash::Kind::script, "'sha256-x'"}});
  std::optional<Asset> a = assets.lookup("/a.html");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->bytes, page);
  EXPECT_FALSE(assets.lookup("/b.bin"));
  EXPECT_FALSE(assets.lookup("/c.js"));
  EXPECT_FALSE(assets.lookup("/a.htm"));
  // "/0" sorts before every stored path and "/z" after every one, so these probe both ends of the
  // table.
  EXPECT_FALSE(assets.lookup("/0"));
  EXPECT_FALSE(assets.lookup("/z"));
  EXPECT_EQ(assets.list(), (std::vector<std::string_view>{"/a.html", "/b.bin", "/c.js"}));
  // An empty table lists nothing and finds nothing.
  EXPECT_TRUE(EmbeddedAssets({}, {}).list().empty());
  EXPECT_FALSE(EmbeddedAssets({}, {}).lookup("/a.html"));
}

TEST(BrotliDecompress, GrowsPastTheStoredSizeAndRejectsBadStreams) {
  // Compresses about 1000:1, so the buffer must grow many times over.
  std::vector<std::uint8_t> raw(1 << 20);
  // Repeating an 8-byte pattern over 1 MiB gives input that Brotli compresses far below the
  // decoded size.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>("abcdefgh"[i % 8]);
  std::vector<std::uint8_t> packed = brotli(raw);
  // Makes sure the packed stream is under 1% of the output, so the decoder cannot succeed by
  // sizing its buffer from the input alone.
  ASSERT_LT(packed.size() * 100, raw.size());
  auto round = brotli_decompress(packed);
  ASSERT_TRUE(round);
  EXPECT_TRUE(*round == raw);

  // A valid stream that encodes nothing decodes to an empty result; an input with no stream at
  // all, tested below, is refused.
  std::vector<std::uint8_t> empty_stream = brotli({});
  auto empty = brotli_decompress(empty_stream);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // A byte after the end of a complete stream makes the whole input invalid.
  std::vector<std::uint8_t> trailing = packed;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing));
  EXPECT_FALSE(brotli_decompress(std::span(packed.data(), packed.size() / 2)));
  EXPECT_FALSE(brotli_decompress({}));
  const std::vector<std::uint8_t> junk = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_FALSE(brotli_decompress(junk));
}

TEST(ContentTypes, ByExtension) {
  // The rows show the rules: the extension is matched without regard to case, and only the last
  // extension of the last path component counts. "/.js" still counts as JavaScript. No extension,
  // an unknown one, or an empty path gives application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/index-AbC.js", "text/javascript"},
      {"/assets/worker.mjs", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/a.jpg", "image/jpeg"},
      {"/a.jpeg", "image/jpeg"},
      {"/a.gif", "image/gif"},
      {"/a.webp", "image/webp"},
      {"/a.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/a.woff2", "font/woff2"},
      {"/manifest.json", "application/json"},
      {"/a.wasm", "application/wasm"},
      {"/LICENSE", "application/octet-stream"},
      {"/assets.d/file", "application/octet-stream"},
      {"/a.exe", "application/octet-stream"},
      {"/a.js.br", "application/octet-stream"},
      {"/.js", "text/javascript"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace qb
