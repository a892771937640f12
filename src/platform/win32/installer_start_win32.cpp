/*
 * Finds the system folder and starts an installer command through ShellExecuteExW, keeping the
 * process handle only when the caller asks for it.
 */
#include "platform/win32/installer_start_win32.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/text_win32.h"

namespace qb::win32 {

std::string system_folder() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // Zero means failure, and a result of MAX_PATH or more means the buffer was too short; both give
  // an empty string.
  if (n == 0 || n >= MAX_PATH) return {};
  return narrow(std::wstring_view(folder, n));
}

std::optional<std::string> start_installer(const InstallerCommand& command, bool keep_process,
                                           StartedInstaller& started) {
  if (command.program.empty()) return std::string("the installer has no path");
  std::wstring program = widen(command.program);
  std::wstring parameters = widen(command.parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC waits until the launch finishes; NO_UI makes failures return as text instead of shell
  // dialogs.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (keep_process ? SEE_MASK_NOCLOSEPROCESS : 0);
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  // Empty parameters are passed as null.
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return "the installer could not be started: " + system_error_text(GetLastError());
  // The handle is stored only with keep_process; without it the shell closes the handle itself.
  started.process = keep_process ? info.hProcess : nullptr;
  return std::nullopt;
}

}  // namespace qb::win32
