// Starting helper programs on Windows: CreateProcessW with a command line
// quoted so that the program reads back exactly the argument list.
#include <windows.h>

#include "base/installer_command.h"
#include "platform/spawn.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {

bool spawn_detached(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty()) {
    error = "no program to start";
    return false;
  }
  std::wstring command = win32::widen(join_windows_arguments(argv));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &process)) {
    error = win32::system_error_text(GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace qb::platform
