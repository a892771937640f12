#pragma once
// Starting this program again, with no arguments at all.
#include <string>

namespace qb::platform {

// Starts a new process of this program's own executable and does not wait.
// False with the reason in error when it cannot.
bool start_self_again(std::string& error);

}  // namespace qb::platform
