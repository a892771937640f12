/*
 * Replaces a file's contents by writing the bytes to a fresh temporary file in the same folder.
 * That file is flushed, then renamed over the target with MOVEFILE_REPLACE_EXISTING. On any
 * failure the temporary is deleted and the system's error text is returned; otherwise the result
 * is nullopt.
 */
#include <windows.h>

#include <algorithm>

#include "platform/replace_file.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {

std::optional<std::string> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::wstring target = win32::widen(path);
  std::wstring::size_type slash = target.find_last_of(L"\\/");
  // With no separator the temporary goes in the current folder; otherwise the folder keeps its
  // trailing slash, e.g. "C:\d\f.bin" gives "C:\d\".
  std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
  // A fresh name in the target's folder, so the rename stays on one volume.
  wchar_t temp_name[MAX_PATH + 1] = {};
  // Unique value 0 makes GetTempFileNameW create the empty file itself, which CREATE_ALWAYS then
  // reopens.
  if (GetTempFileNameW(folder.c_str(), L"qb", 0, temp_name) == 0) return win32::system_error_text(GetLastError());
  std::wstring temp = temp_name;
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    return win32::system_error_text(error);
  }
  DWORD error = 0;
  for (std::size_t written = 0; error == 0 && written < bytes.size();) {
    // Each write is at most 1 MiB so the size fits a DWORD; a 3 MiB buffer takes three calls.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
    DWORD done = 0;
    if (!WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) error = GetLastError();
    written += done;
  }
  if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
  // The handle is closed even after an earlier error, but only the first error is kept.
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error == 0 && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error != 0) {
    DeleteFileW(temp.c_str());
    return win32::system_error_text(error);
  }
  return std::nullopt;
}

}  // namespace qb::platform
