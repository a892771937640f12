#pragma once
// Runs work on a fresh thread with a chosen stack size and waits for it.
#include <cstddef>
#include <functional>
#include <string>

namespace qb::platform {

// False (with the system's reason in error) when the thread cannot start.
bool run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& work,
                              std::string& error);

}  // namespace qb::platform
