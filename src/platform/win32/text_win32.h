// UTF-8 <-> UTF-16 at the Win32 boundary, and the system's error texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qb::win32 {

// Malformed UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);
// Strict form: false for an unpaired surrogate, leaving `out` empty.
bool narrow_strict(std::wstring_view utf16, std::string& out);

// The system's message for the code, with the code: "Access is denied. (os error 5)".
std::string system_error_text(DWORD code);
// The same for an HRESULT.
std::string hresult_text(HRESULT hr);

}  // namespace qb::win32
