/*
 * Finds a link in a start's arguments. For a later start, it records and emits that link before
 * showing the main window; this version takes no launch texts.
 */
#include "single_instance.h"

#include <algorithm>
#include <cctype>

#include "lib/native_host.h"
#include "base/url.h"

namespace qb {

std::optional<std::string> link_from_arguments(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes) {
  // Only a start with exactly one argument after the program path.
  if (argv.size() != 2) return std::nullopt;
  auto scheme = url_scheme(argv[1]);
  if (!scheme) return std::nullopt;
  auto same = [&](const std::string& configured) {
    return std::equal(configured.begin(), configured.end(), scheme->begin(), scheme->end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  };
  if (std::none_of(schemes.begin(), schemes.end(), same)) return std::nullopt;
  // The result is whatever parse_non_special_url gives for the whole argument.
  return parse_non_special_url(argv[1]);
}

void single_instance_callback(NativeHost& host, const std::vector<std::string>& argv,
                              const std::string& /*cwd*/) {
  if (auto schemes = host.link_schemes()) {
    if (auto link = link_from_arguments(argv, *schemes)) {
      host.replace_current_links_and_emit({*link});
    }
  }
  show_main_window(host);
}

}  // namespace qb
