// Per-user folders of the application on Windows (known folders).
#include <windows.h>
#include <shlobj.h>

#include "platform/paths.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {
namespace {

// Yields an empty string when the folder cannot be found or made; KF_FLAG_CREATE makes it exist
// first. The returned path is freed whenever one was handed back.
std::string known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path) out = win32::narrow(path);
  if (path) CoTaskMemFree(path);
  return out;
}

}  // namespace

// Roaming: the data and settings follow the user between machines.
std::string app_data_dir(const std::string& identifier) {
  return known_folder(FOLDERID_RoamingAppData) + "\\" + identifier;
}
std::string app_config_dir(const std::string& identifier) { return app_data_dir(identifier); }
// The cache stays under LocalAppData, in a cache subfolder: identifier "qb" gives
// <LocalAppData>\qb\cache.
std::string app_cache_dir(const std::string& identifier) {
  return known_folder(FOLDERID_LocalAppData) + "\\" + identifier + "\\cache";
}
// GetTempPathW's path ends in a separator, which the loop strips so callers can append their own.
std::string user_runtime_dir() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::string out = win32::narrow(std::wstring_view(buffer, n));
  while (!out.empty() && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  return out;
}
// With size 0 the first call returns the length including the terminator. The second returns the
// length without it, so the resize drops the terminator.
std::string current_dir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring buffer(n, L'\0');
  n = GetCurrentDirectoryW(n, buffer.data());
  buffer.resize(n);
  return win32::narrow(buffer);
}

}  // namespace qb::platform
