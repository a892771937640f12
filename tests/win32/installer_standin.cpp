// Stands in for a program the shell starts (a downloaded installer, the
// browser): writes its own command line, as UTF-8, to the file that
// QB_INSTALLER_RECORD names, and ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/text_win32.h"

int main() {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"QB_INSTALLER_RECORD", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  FILE* out = _wfopen(path, L"wb");
  if (!out) return 3;
  std::string line = qb::win32::narrow(GetCommandLineW());
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
  return 0;
}
