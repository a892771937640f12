#pragma once
// The program's icon in the desktop's notification area, with its menu.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rgba_image.h"

namespace qb::platform {

struct TrayMenuEntry {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;                       // items: reported when chosen
  std::string label;                    // items and submenus
  std::vector<TrayMenuEntry> children;  // submenus
};

// A mouse event on the icon itself (not on its menu).
struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  enum class State { up, down };
  Kind kind = Kind::click;
  Button button = Button::left;
  State state = State::up;
};

struct TrayIconLook {
  std::string app_id;  // the program's identifier, for the tray host
  std::string title;
  std::string tooltip;
  RgbaImage image;
  std::vector<TrayMenuEntry> menu;
};

// Called on the main thread.
struct TrayHandlers {
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent& event)> on_icon;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // The text is shown unchanged; answers an error text on failure.
  virtual std::optional<std::string> set_tooltip(const std::string& text) = 0;
  // Whether a tray host is there to show the icon now. A host that quits
  // leaves the icon waiting for the next one, which shows it again.
  virtual bool host_present() const = 0;
};

// The icon through whatever the desktop offers; nullptr with `error` set when
// it offers nothing or building fails. Main thread, after init_ui.
std::unique_ptr<TrayIcon> create_tray(const TrayIconLook& look, TrayHandlers handlers, std::string& error);

// Watching for a tray host; destroying it ends the watch.
class TrayHostWatch {
 public:
  virtual ~TrayHostWatch() = default;
};

// Calls `started` on the main thread whenever a tray host that create_tray
// speaks comes up (at once when one is up already); nullptr where the desktop
// gives no such notice. Main thread, after init_ui.
std::unique_ptr<TrayHostWatch> watch_for_tray_host(std::function<void()> started);

}  // namespace qb::platform
