// URL scope patterns: a pattern and a URL, split at the first newline. Matching never crashes,
// a pattern without "*" globs only itself, and "*" globs everything.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto cut = input.find('\n');
  std::string_view pattern = input.substr(0, cut);
  std::string_view url = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  (void)qb::url_pattern_matches(pattern, url);
  bool globbed = qb::glob_match(pattern, url);
  if (pattern.find('*') == std::string_view::npos && globbed != (pattern == url)) std::abort();
  if (!qb::glob_match("*", url)) std::abort();
  qb::UrlScope scope{{nlohmann::json{{"url", std::string(pattern)}}}, {}};
  (void)qb::url_in_scope(scope, url);
  return 0;
}
