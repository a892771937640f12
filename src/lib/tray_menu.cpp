#include "lib/tray_menu.h"

#include <cstdio>
#include <optional>
#include <variant>

#include "base/image_decode.h"
#include "lib/icons.h"

namespace qb {
namespace {

using platform::TrayIconEvent;
using platform::TrayMenuEntry;

TrayMenuEntry item(std::string id, std::string label) {
  return {TrayMenuEntry::Kind::item, std::move(id), std::move(label), {}};
}

TrayMenuEntry separator() { return {TrayMenuEntry::Kind::separator, {}, {}, {}}; }

void report_failure(const std::string& why) {
  std::fprintf(stderr, "[tray] 트레이 생성 실패: %s\n", why.c_str());
  std::fflush(stderr);
}

}  // namespace

std::vector<TrayMenuEntry> tray_menu_table() {
  TrayMenuEntry pause{TrayMenuEntry::Kind::submenu, {}, "알림 일시정지", {}};
  pause.children = {item("snooze:30m", "30분"), item("snooze:1h", "1시간"), item("snooze:today", "오늘 하루"),
                    item("snooze:untilOn", "다시 켤 때까지")};
  return {item("open", "열기"), separator(),
          std::move(pause),     item("snooze:off", "알림 다시 켜기"),
          separator(),          item("logout", "로그아웃"),
          item("quit", "종료")};
}

void tray_menu_event_handler(const TrayRouting& app, const std::string& id) {
  if (id == "open") return app.show_main_window();
  if (id == "quit") return app.exit_app(0);
  // Nobody listening yet: the choice is lost, as it would be on any page.
  app.emit("tray", nlohmann::json{{"action", id}});
}

void tray_icon_event_handler(const TrayRouting& app, const TrayIconEvent& event) {
  if (event.kind == TrayIconEvent::Kind::click && event.button == TrayIconEvent::Button::left &&
      event.state == TrayIconEvent::State::up)
    app.show_main_window();
}

bool tray_can_show_window(const TrayIcon* tray) { return tray != nullptr && tray->host_present(); }

std::unique_ptr<TrayIcon> build_tray(const RgbaImage* window_icon, const std::string& app_id,
                                     const TrayRouting& routing, const TrayFactory& factory) {
  platform::TrayIconLook look;
  look.app_id = app_id;
  look.title = tray_title;
  look.tooltip = tray_title;
  look.menu = tray_menu_table();
  if (window_icon) {
    look.image = *window_icon;
  } else {
    DecodedImage decoded = decode_png(kTrayFallbackIcon);
    if (auto* error = std::get_if<std::string>(&decoded)) {
      report_failure(*error);
      return nullptr;
    }
    look.image = std::move(std::get<RgbaImage>(decoded));
  }
  platform::TrayHandlers handlers{
      [routing](const std::string& id) { tray_menu_event_handler(routing, id); },
      [routing](const TrayIconEvent& event) { tray_icon_event_handler(routing, event); },
  };
  std::string error;
  std::unique_ptr<TrayIcon> tray = factory(look, std::move(handlers), error);
  if (!tray) report_failure(error.empty() ? "the tray service gave no icon" : error);
  return tray;
}

std::unique_ptr<platform::TrayHostWatch> build_tray_when_host_starts(
    const RgbaImage* window_icon, const std::string& app_id, const TrayRouting& routing,
    const std::function<void(std::unique_ptr<TrayIcon>)>& built, const TrayFactory& factory,
    const TrayHostWatcher& watch) {
  std::optional<RgbaImage> image;
  if (window_icon) image = *window_icon;
  auto done = std::make_shared<bool>(false);
  return watch([=] {
    if (*done) return;
    std::unique_ptr<TrayIcon> icon = build_tray(image ? &*image : nullptr, app_id, routing, factory);
    if (!icon) return;
    *done = true;
    built(std::move(icon));
  });
}

}  // namespace qb
