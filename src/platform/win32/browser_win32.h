// Opening web addresses through the shell's handler of their scheme.
#pragma once

#include <optional>
#include <string>

namespace qb::win32 {

// The address as the shell gets it, or nullopt unless it is an http or https
// address: given anything else, the shell would open a file or run a program.
std::optional<std::wstring> browser_target(const std::string& url);

}  // namespace qb::win32
