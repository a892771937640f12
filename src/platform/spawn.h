#pragma once
// Starting helper programs without a shell in between.
#include <string>
#include <vector>

namespace qb::platform {

// Runs argv[0] (searched in PATH) with argv as its exact argument list and
// does not wait for it. False with the reason in error when it cannot start.
bool spawn_detached(const std::vector<std::string>& argv, std::string& error);

}  // namespace qb::platform
