// The small image Windows draws over a window's taskbar button.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <optional>
#include <string>

#include "base/rgba_image.h"

namespace qb::win32 {

// Main thread only, with COM initialised on it.
class TaskbarOverlay {
 public:
  TaskbarOverlay() = default;
  TaskbarOverlay(const TaskbarOverlay&) = delete;
  TaskbarOverlay& operator=(const TaskbarOverlay&) = delete;
  ~TaskbarOverlay();

  // Each answers an error text on failure.
  std::optional<std::string> set(HWND window, const RgbaImage& image, const std::wstring& description);
  std::optional<std::string> clear(HWND window);
  // Puts the overlay shown last back on a new taskbar button (the button is
  // made afresh when the window is shown again or the taskbar restarts).
  std::optional<std::string> restore(HWND window);

 private:
  std::optional<std::string> connect();
  ITaskbarList3* taskbar_ = nullptr;
  HICON icon_ = nullptr;  // shown now; kept until replaced
  std::wstring description_;
};

}  // namespace qb::win32
