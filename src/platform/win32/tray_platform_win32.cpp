// The program's tray on Windows: the notification-area icon of tray_win32,
// which desktop notifications also come from.
#include "platform/idle.h"
#include "platform/launcher_entry.h"
#include "platform/tray_icon.h"
#include "platform/win32/idle_win32.h"
#include "platform/win32/notification_tray_win32.h"
#include "platform/win32/tray_win32.h"

namespace qb::platform {
namespace {

std::vector<win32::TrayMenuEntry> convert(const std::vector<TrayMenuEntry>& entries) {
  std::vector<win32::TrayMenuEntry> out;
  for (const auto& entry : entries) {
    win32::TrayMenuEntry::Kind kind = entry.kind == TrayMenuEntry::Kind::separator
                                          ? win32::TrayMenuEntry::Kind::separator
                                      : entry.kind == TrayMenuEntry::Kind::submenu ? win32::TrayMenuEntry::Kind::submenu
                                                                                   : win32::TrayMenuEntry::Kind::item;
    out.push_back({kind, entry.id, entry.label, convert(entry.children)});
  }
  return out;
}

class Win32TrayIcon : public TrayIcon {
 public:
  explicit Win32TrayIcon(std::unique_ptr<win32::Win32Tray> tray) : tray_(std::move(tray)) {
    win32::set_notification_tray(tray_.get());
  }
  ~Win32TrayIcon() override { win32::set_notification_tray(nullptr); }
  std::optional<std::string> set_tooltip(const std::string& text) override { return tray_->set_tooltip(text); }
  // The notification area is the taskbar's: none while the shell is down.
  bool host_present() const override { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

 private:
  std::unique_ptr<win32::Win32Tray> tray_;
};

}  // namespace

std::unique_ptr<TrayIcon> create_tray(const TrayIconLook& look, TrayHandlers handlers, std::string& error) {
  win32::TrayOptions options;
  options.image = look.image;
  options.tooltip = look.tooltip;
  options.menu = convert(look.menu);
  options.on_menu_choice = handlers.on_menu;
  // Only the left button's release reaches here as a click.
  options.on_left_click = [on_icon = handlers.on_icon] {
    if (on_icon) on_icon({TrayIconEvent::Kind::click, TrayIconEvent::Button::left, TrayIconEvent::State::up});
  };
  auto tray = win32::Win32Tray::create(std::move(options), error);
  if (!tray) return nullptr;
  return std::make_unique<Win32TrayIcon>(std::move(tray));
}

// The notification area is part of the shell itself; its return after a restart
// of the shell is the icon's own business ("TaskbarCreated").
std::unique_ptr<TrayHostWatch> watch_for_tray_host(std::function<void()>) { return nullptr; }

std::optional<double> system_idle_seconds() {
  auto read = win32::read_idle_duration();
  if (!std::holds_alternative<win32::IdleDuration>(read)) return std::nullopt;
  return static_cast<double>(std::get<win32::IdleDuration>(read).seconds);
}

// Windows has no launcher count; its unread mark is the taskbar button's.
std::string publish_launcher_count(const std::string&, std::int64_t) { return {}; }

}  // namespace qb::platform
