#pragma once
// The tray icon "main": its menu, and what each choice and click does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/native_host.h"
#include "platform/tray_icon.h"

namespace qb {

inline constexpr const char* tray_title = "소르바네홀드 채팅";

// Top to bottom; identifiers and labels never change.
std::vector<platform::TrayMenuEntry> tray_menu_table();

// What the tray asks of the program. Main thread.
struct TrayRouting {
  std::function<void()> show_main_window;
  std::function<void(int code)> exit_app;
  // Application-wide event to the page.
  std::function<void(const std::string& event, const nlohmann::json& payload)> emit;
};

// "open" shows the window, "quit" ends the program with 0, every other
// choice goes to the page as the event "tray" with {action: id}.
void tray_menu_event_handler(const TrayRouting& app, const std::string& id);
// Only the left button's release of a click shows the window.
void tray_icon_event_handler(const TrayRouting& app, const platform::TrayIconEvent& event);

// Whether a hidden window can be brought back from the tray: the icon exists
// and a tray host shows it now. Only then does a close hide the window (else
// the program ends, as it does with no tray from the start) and Escape hide it.
bool tray_can_show_window(const TrayIcon* tray);

using TrayFactory = std::function<std::unique_ptr<platform::TrayIcon>(const platform::TrayIconLook&,
                                                                      platform::TrayHandlers, std::string& error)>;

// Builds the icon with the window icon's pixels (the fallback image when
// there is none). On failure writes "[tray] 트레이 생성 실패: <why>" to
// standard error and answers nullptr; the program runs on without a tray.
std::unique_ptr<TrayIcon> build_tray(const RgbaImage* window_icon, const std::string& app_id,
                                     const TrayRouting& routing, const TrayFactory& factory = platform::create_tray);

using TrayHostWatcher = std::function<std::unique_ptr<platform::TrayHostWatch>(std::function<void()> started)>;

// After build_tray found no tray host: builds the icon once a tray host
// starts after all and hands it to `built` (main thread, at most once). The
// answer holds the watch; nullptr where the desktop gives no notice.
std::unique_ptr<platform::TrayHostWatch> build_tray_when_host_starts(
    const RgbaImage* window_icon, const std::string& app_id, const TrayRouting& routing,
    const std::function<void(std::unique_ptr<TrayIcon>)>& built, const TrayFactory& factory = platform::create_tray,
    const TrayHostWatcher& watch = platform::watch_for_tray_host);

}  // namespace qb
