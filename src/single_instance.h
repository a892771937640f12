// A later start of the program hands its command line to the running one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qb {

class NativeHost;

// The link of a start whose argument list is exactly the program path and one
// absolute URL of a configured scheme (compared in lower case; capitals in the
// link's scheme are accepted). Answers the URL as the WHATWG URL Standard
// serialises it (scheme in lower case), or nullopt when no link is taken.
// The deep-link service applies the same rule to the program's own arguments.
std::optional<std::string> link_from_arguments(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes);

// Called on the main thread for every later start: records and emits the link
// (if any), then shows the main window. `cwd` is not used.
void single_instance_callback(NativeHost& host, const std::vector<std::string>& argv,
                              const std::string& cwd);

}  // namespace qb
