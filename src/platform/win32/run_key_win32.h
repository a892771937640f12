// Start with the session: a value under the current user's Run key.
#pragma once

#include <optional>
#include <string>

namespace qb::win32 {

// The executable's path in double quotes, as the session runs it.
std::wstring quoted_command(const std::wstring& executable_path);

// The value named `name` (the product title); each answers an error text on failure.
std::optional<std::string> run_value_write(const std::wstring& name, const std::wstring& command);
std::optional<std::string> run_value_remove(const std::wstring& name);  // no value is no error
// The command of the value, or nullopt when there is none; error set on failure.
std::optional<std::wstring> run_value_read(const std::wstring& name, std::string& error);

// The path of the running executable.
std::wstring current_executable_path();

}  // namespace qb::win32
