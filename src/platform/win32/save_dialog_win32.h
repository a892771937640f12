// The system's save-file dialog (IFileSaveDialog).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qb::win32 {

struct SaveFilter {
  std::wstring name;                     // "이미지"
  std::vector<std::wstring> extensions;  // "jpg", "jpeg", "png"
};

struct SaveChoice {
  enum class Outcome { chosen, cancelled, failed } outcome = Outcome::failed;
  std::wstring path;  // chosen only
  std::string error;  // failed only
};

// Blocks until the user closes the dialog; runs on a thread of its own with
// COM initialised there. No title and no starting folder: the system's.
SaveChoice ask_save_path(HWND owner, const std::wstring& suggested_name, const std::vector<SaveFilter>& filters);

}  // namespace qb::win32
