// Starting a downloaded installer: the shell's "open" verb, shown normally.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qb::win32 {

// One command line from an argument list, quoted so that the program's
// CommandLineToArgvW reads back exactly these arguments.
std::wstring command_line_from(const std::vector<std::wstring>& arguments);

// msiexec.exe in the system folder (GetSystemDirectoryW), never one found on
// the search path.
std::wstring msiexec_path();

struct StartedInstaller {
  void* process = nullptr;  // HANDLE of the started process when asked for, else null
};

// An error text on failure. With keep_process the caller closes the handle.
std::optional<std::string> start_installer(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                           bool keep_process, StartedInstaller& started);

}  // namespace qb::win32
