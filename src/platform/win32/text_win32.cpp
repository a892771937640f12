/*
 * Converts between UTF-8 and UTF-16 for Win32 calls and formats Windows error codes and HRESULTs
 * as readable text. Widening uses the project's UTF-8 helpers and narrowing uses
 * WideCharToMultiByte. narrow_strict checks surrogate pairs itself before narrowing. hresult_text
 * goes through system_error_text for Win32-facility codes.
 */
#include "platform/win32/text_win32.h"

#include <cstdio>

#include "base/utf8.h"

namespace qb::win32 {

std::wstring widen(std::string_view utf8) {
  std::wstring out;
  // Reserved to the exact UTF-16 length, so appending never reallocates.
  out.reserve(utf16_length(utf8));
  append_utf16(out, utf8);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // The first call only measures the UTF-8 length; the second writes into a string of exactly that
  // size.
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool narrow_strict(std::wstring_view utf16, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    wchar_t c = utf16[i];
    // A high surrogate must be followed by a low one, which is then skipped. For example, D83D
    // DE00 passes, while D83D alone or DE00 alone fails.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  out = narrow(utf16);
  return true;
}

std::string system_error_text(DWORD code) {
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  // FormatMessage ends its text with a line break, which is trimmed so the code can follow on the
  // same line.
  if (n > 0 && message) {
    text = narrow(std::wstring_view(message, n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  if (message) LocalFree(message);
  if (text.empty()) text = "Windows error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::string hresult_text(HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
  // A Win32-facility HRESULT wraps a plain Win32 code (0x80070005 carries code 5), so the system's
  // text for that code is given with the hex value.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) {
    return system_error_text(HRESULT_CODE(hr)) + " [" + hex + "]";
  }
  return std::string("HRESULT ") + hex;
}

}  // namespace qb::win32
