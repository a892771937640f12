/*
 * Puts one icon in the Windows notification area, owned by a hidden window, with a context menu
 * built from nested entries and a left-click callback. create registers the window class, makes
 * the window and points its user data at the tray before swapping in window_proc, so messages
 * reach handle only once the object is attached. The menu's command numbers map back to entry ids
 * through command_ids_. Tooltip and notification updates all start from base_data, whose window
 * and icon number identify the icon. After an Explorer restart, handle adds the icon again.
 */
#include "platform/win32/tray_win32.h"

#include <shellapi.h>

#include <cwchar>

#include "platform/win32/icon_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"qb-tray-window";

// Copies into a fixed field of NOTIFYICONDATAW, cut at a whole character.
template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::wstring& text) {
  // Keeps room for the terminating null, so with N = 128 a 200-character text is cut to 127
  // characters.
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  // If the cut would leave a high surrogate at the end, it drops one more character so that no
  // half pair remains: with N = 128 and text[126] a high surrogate, n becomes 126.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::wmemcpy(field, text.data(), n);
  field[n] = L'\0';
}

bool register_class() {
  // Runs once per process through a function-local static. A class that is already registered
  // counts as success.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

std::unique_ptr<Win32Tray> Win32Tray::create(TrayOptions options, std::string& error) {
  std::unique_ptr<Win32Tray> tray(new Win32Tray());
  tray->options_ = std::move(options);
  tray->tooltip_ = widen(tray->options_.tooltip);
  // Every early return below hands a partly built tray to its unique_ptr, and the destructor
  // releases whatever was already made.
  if (!register_class()) {
    error = "the tray window class could not be registered: " + system_error_text(GetLastError());
    return nullptr;
  }
  // A hidden top-level window: message-only windows miss the "TaskbarCreated" broadcast.
  tray->window_ = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (!tray->window_) {
    error = "the tray window could not be made: " + system_error_text(GetLastError());
    return nullptr;
  }
  // The user data is set before the window procedure is swapped in, so window_proc never sees a
  // message without a tray. Messages sent during CreateWindowExW went to DefWindowProcW.
  SetWindowLongPtrW(tray->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray.get()));
  SetWindowLongPtrW(tray->window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Tray::window_proc));
  // Stays 0 if registration fails, and handle checks for that case.
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");

  // Command numbers start at 1: TrackPopupMenu reports 0 for no choice.
  std::function<HMENU(const std::vector<TrayMenuEntry>&)> build = [&](const std::vector<TrayMenuEntry>& entries) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return menu;
    for (const auto& entry : entries) {
      std::wstring label = widen(entry.label);
      bool ok = true;
      switch (entry.kind) {
        case TrayMenuEntry::Kind::separator: ok = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); break;
        case TrayMenuEntry::Kind::submenu: {
          HMENU sub = build(entry.children);
          // MF_POPUP passes the submenu handle in place of a command number.
          ok = sub && AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), label.c_str());
          break;
        }
        case TrayMenuEntry::Kind::item:
          tray->command_ids_.push_back(entry.id);
          ok = AppendMenuW(menu, MF_STRING, tray->command_ids_.size(), label.c_str());
          break;
      }
      if (!ok) {
        DestroyMenu(menu);
        return HMENU{};
      }
    }
    return menu;
  };
  tray->menu_ = build(tray->options_.menu);
  if (!tray->menu_) {
    error = "the tray menu could not be made: " + system_error_text(GetLastError());
    return nullptr;
  }
  // On failure, error keeps whatever icon_from_rgba wrote into it.
  tray->icon_ = icon_from_rgba(tray->options_.image, error);
  if (!tray->icon_) return nullptr;
  if (!tray->add_icon()) {
    error = "the notification area did not take the icon";
    return nullptr;
  }
  return tray;
}

Win32Tray::~Win32Tray() {
  if (window_) {
    // Removes the icon identified by window and icon number.
    NOTIFYICONDATAW data = base_data();
    Shell_NotifyIconW(NIM_DELETE, &data);
    // Clears the user data first, so messages sent while the window is being destroyed fall
    // through to DefWindowProcW and never reach this object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (menu_) DestroyMenu(menu_);
  if (icon_) DestroyIcon(icon_);
}

NOTIFYICONDATAW Win32Tray::base_data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kTrayIconNumber;
  return data;
}

bool Win32Tray::add_icon() {
  NOTIFYICONDATAW data = base_data();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon_;
  copy_field(data.szTip, tooltip_);
  // Called at creation and again when Explorer restarts, always with the last tooltip that was
  // accepted.
  return Shell_NotifyIconW(NIM_ADD, &data);
}

std::optional<std::string> Win32Tray::set_tooltip(const std::string& text) {
  std::wstring tip = widen(text);
  NOTIFYICONDATAW data = base_data();
  data.uFlags = NIF_TIP;
  copy_field(data.szTip, tip);
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return std::string("the tray icon's tooltip could not be set");
  // Only stored on success, so a re-added icon never shows a tooltip that the shell refused.
  tooltip_ = std::move(tip);
  return std::nullopt;
}

std::optional<std::string> Win32Tray::show_notification(const std::string& title, const std::string& body,
                                                        bool silent) {
  NOTIFYICONDATAW data = base_data();
  data.uFlags = NIF_INFO;
  copy_field(data.szInfoTitle, widen(title));
  copy_field(data.szInfo, widen(body));
  // NIIF_NOSOUND is added only when silent is set.
  data.dwInfoFlags = NIIF_INFO | (silent ? NIIF_NOSOUND : 0);
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return std::string("the notification area did not show the notification");
  return std::nullopt;
}

void Win32Tray::show_menu() {
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close on a click elsewhere.
  SetForegroundWindow(window_);
  // With no TPM_RETURNCMD flag, a choice arrives as WM_COMMAND at window_ and is handled in
  // handle.
  TrackPopupMenuEx(menu_, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, window_, nullptr);
  // Posting an empty message after the menu returns forces the task switch the shell needs so that
  // the next menu opens and closes correctly.
  PostMessageW(window_, WM_NULL, 0, 0);
}

LRESULT CALLBACK Win32Tray::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* tray = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!tray) return DefWindowProcW(window, message, wparam, lparam);
  return tray->handle(message, wparam, lparam);
}

LRESULT Win32Tray::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kTrayCallbackMessage && wparam == kTrayIconNumber) {
    // The icon uses the classic callback format, so the low word of lParam holds the mouse
    // message.
    switch (LOWORD(lparam)) {
      case WM_LBUTTONUP:
        if (options_.on_left_click) options_.on_left_click();
        break;
      case WM_RBUTTONUP: show_menu(); break;
      default: break;
    }
    return 0;
  }
  // A high word of 0 marks a menu choice, not an accelerator or a control.
  if (message == WM_COMMAND && HIWORD(wparam) == 0) {
    std::size_t number = LOWORD(wparam);
    // The range check drops 0 and unknown numbers. Number 2 maps to command_ids_[1].
    if (number >= 1 && number <= command_ids_.size() && options_.on_menu_choice) {
      options_.on_menu_choice(command_ids_[number - 1]);
    }
    return 0;
  }
  // The zero check keeps a failed registration from matching WM_NULL, which show_menu posts and
  // which would otherwise re-add the icon.
  if (taskbar_created_ != 0 && message == taskbar_created_) {
    // Explorer started anew: its notification area has forgotten the icon.
    add_icon();
    return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace qb::win32
