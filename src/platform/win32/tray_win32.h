// The notification-area icon with its context menu (Shell_NotifyIconW).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rgba_image.h"

namespace qb::win32 {

struct TrayMenuEntry {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;                       // items only: what a choice reports
  std::string label;                    // items and submenus
  std::vector<TrayMenuEntry> children;  // submenus only
};

struct TrayOptions {
  RgbaImage image;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  std::function<void(const std::string& id)> on_menu_choice;
  // The left button released over the icon.
  std::function<void()> on_left_click;
};

// The icon's window receives the icon's mouse messages under this message
// number, with the icon's number in wParam and the mouse message in lParam.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kTrayIconNumber = 1;

// Main thread only; its window's messages arrive through the main loop.
class Win32Tray {
 public:
  // Null with the reason in error when the icon cannot be added.
  static std::unique_ptr<Win32Tray> create(TrayOptions options, std::string& error);
  ~Win32Tray();
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  std::optional<std::string> set_tooltip(const std::string& text);
  // A notification from the icon; Windows 10 and later show it as a toast.
  std::optional<std::string> show_notification(const std::string& title, const std::string& body, bool silent);

  HWND window() const { return window_; }
  HMENU menu() const { return menu_; }

 private:
  Win32Tray() = default;
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool add_icon();
  void show_menu();
  NOTIFYICONDATAW base_data() const;

  TrayOptions options_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tooltip_;
  std::vector<std::string> command_ids_;  // menu command number - 1 -> item id
  UINT taskbar_created_ = 0;
};

}  // namespace qb::win32
