// The link taken from a later start's arguments: any argument is taken or refused, a taken link
// has a configured scheme, and taking it again gives the same link.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/services/deep_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> schemes{"sorvanehold"};
  std::string argument(reinterpret_cast<const char*>(data), size);
  auto link = qb::link_from_arguments({"/usr/bin/sorvanehold", argument}, schemes);
  if (link) {
    if (link->rfind("sorvanehold:", 0) != 0) std::abort();
    auto again = qb::link_from_arguments({"/usr/bin/sorvanehold", *link}, schemes);
    if (!again || *again != *link) std::abort();
  }
  // Any other number of arguments never gives a link.
  if (qb::link_from_arguments({"/usr/bin/sorvanehold", argument, argument}, schemes)) std::abort();
  return 0;
}
