#include "platform/win32/browser_win32.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/browser.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

bool starts_without_case(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::wstring> browser_target(const std::string& url) {
  if (!starts_without_case(url, "https://") && !starts_without_case(url, "http://")) return std::nullopt;
  for (unsigned char c : url) {
    // Control bytes and DEL are refused before anything reaches the shell; bytes at 0x80 and above
    // pass unchanged.
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  return widen(url);
}

}  // namespace qb::win32

namespace qb::platform {

bool open_in_browser(const std::string& url, std::string& error) {
  std::optional<std::wstring> target = win32::browser_target(url);
  if (!target) {
    error = "not a web address: " + url;
    return false;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC makes the call finish launching before it returns; NO_UI keeps the shell from showing
  // its own error dialogs, so a failure comes back here as text.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target->c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    error = "the browser could not be started: " + win32::system_error_text(GetLastError());
    return false;
  }
  return true;
}

}  // namespace qb::platform
