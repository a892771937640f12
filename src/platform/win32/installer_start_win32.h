// Starting a verified installer with the shell's "open" verb, shown normally.
// The command lines come from the shared installer_command.
#pragma once

#include <optional>
#include <string>

#include "base/installer_command.h"

namespace qb::win32 {

// The system folder (GetSystemDirectoryW), where msiexec.exe is taken from.
std::string system_folder();

struct StartedInstaller {
  void* process = nullptr;  // HANDLE of the started process when asked for, else null
};

// An error text on failure. With keep_process the caller closes the handle.
std::optional<std::string> start_installer(const InstallerCommand& command, bool keep_process,
                                           StartedInstaller& started);

}  // namespace qb::win32
