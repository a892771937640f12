// The URL parser of the program's own link scheme: any input parses or is refused, never
// crashes, and a serialisation parses back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)qb::url_scheme(input);
  auto parsed = qb::parse_non_special_url(input);
  if (parsed) {
    auto again = qb::parse_non_special_url(*parsed);
    if (!again || *again != *parsed) std::abort();
  }
  return 0;
}
