/*
 * Reads, writes and removes one named string value under the current user's Run key, and finds the
 * running executable's path to put there. Writing creates the key when it is missing. Removing and
 * reading treat a missing key or value as nothing there rather than as an error. Each failure
 * comes back as text that names the step and carries the system's message.
 */
#include "platform/win32/run_key_win32.h"

#include <windows.h>

#include <vector>

#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

std::wstring quoted_command(const std::wstring& executable_path) { return L"\"" + executable_path + L"\""; }

std::optional<std::string> run_value_write(const std::wstring& name, const std::wstring& command) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return "the Run key could not be opened: " + system_error_text(status);
  status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "the Run value could not be written: " + system_error_text(status);
  return std::nullopt;
}

std::optional<std::string> run_value_remove(const std::wstring& name) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
  // A missing Run key means the value is already absent, so the removal counts as done.
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) return "the Run key could not be opened: " + system_error_text(status);
  status = RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return "the Run value could not be removed: " + system_error_text(status);
  }
  return std::nullopt;
}

std::optional<std::wstring> run_value_read(const std::wstring& name, std::string& error) {
  error.clear();
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(),
                                RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) {
    error = "the Run value could not be read: " + system_error_text(status);
    return std::nullopt;
  }
  // The first call only measured; the buffer gets one spare zeroed unit beyond the reported size.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  // RRF_NOEXPAND keeps REG_EXPAND_SZ text as stored, so %VAR% references come back unexpanded.
  status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                        &type, buffer.data(), &size);
  // The value can vanish between the two calls, and that is treated like no value at all.
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) {
    error = "the Run value could not be read: " + system_error_text(status);
    return std::nullopt;
  }
  return std::wstring(buffer.data());
}

std::wstring current_executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // GetModuleFileNameW returns the full buffer size when it truncates, so only n below the size
    // is a complete path. Otherwise the buffer doubles (260, 520, ...) and the call repeats.
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qb::win32
