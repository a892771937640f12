#include "platform/win32/installer_start_win32.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/text_win32.h"

namespace qb::win32 {

std::wstring command_line_from(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += argument;
      continue;
    }
    // Backslashes count only before a quote: double those, escape the quote.
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
      else line.append(backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

std::wstring msiexec_path() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(folder, n) + L"\\msiexec.exe";
}

std::optional<std::string> start_installer(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                           bool keep_process, StartedInstaller& started) {
  if (program.empty()) return std::string("the installer has no path");
  std::wstring parameters = command_line_from(arguments);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (keep_process ? SEE_MASK_NOCLOSEPROCESS : 0);
  info.lpVerb = L"open";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return "the installer could not be started: " + system_error_text(GetLastError());
  started.process = keep_process ? info.hProcess : nullptr;
  return std::nullopt;
}

}  // namespace qb::win32
