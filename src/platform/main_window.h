#pragma once
// The main window with its web view: the one window interface of the program.
// The shell, its services and the native commands all use it; each platform
// implements it once (GTK + WebKitGTK here, WebView2 on Windows).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/rgba_image.h"
#include "platform/launch_activation.h"

namespace qb::platform {

struct WindowGeometry {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool has_position = true;  // false: let the system place the window
};

// One file served on the page's own scheme.
struct ServedFile {
  std::string bytes;
  std::string content_type;
};

// Answers one page command exactly once, from any thread. ok=false carries an
// error text; ok=true carries a JSON text. This is the serialised end of the
// shell's Responder.
using CommandReply = std::function<void(bool ok, std::string json_or_error)>;

struct MainWindowCallbacks {
  // message_json is the page's {cmd, args}; page_uri is the view's current URI.
  std::function<void(std::string message_json, std::string page_uri, CommandReply reply)> on_command;
  std::function<void(bool focused)> on_focus_changed;
  std::function<void()> on_close_requested;
  std::function<void()> on_geometry_changed;
  std::function<std::optional<ServedFile>(const std::string& path)> serve_file;
};

struct MainWindowOptions {
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string scheme;      // e.g. "qb"; the page origin is scheme://localhost
  std::string start_path;  // e.g. "/index.html"
  std::string data_dir;    // persistent website data (local storage)
  std::string cache_dir;
  std::string internals_script;  // injected at document start, top frame only
  std::optional<WindowGeometry> restore;
  // Shown until the page paints, per colour scheme ("#rrggbb"); empty: the engine's own.
  std::string background_light;
  std::string background_dark;
};

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void set_title(const std::string& title) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  // Focuses the window for a later start, with what its launcher gave it; where the system
  // takes nothing of the kind, or it is empty, the same as focus().
  virtual void focus_with(const LaunchActivation& /*launch*/) { focus(); }
  virtual bool is_focused() const = 0;
  virtual bool is_visible() const = 0;
  // Size and position of the window while not maximized, plus the flag.
  virtual WindowGeometry geometry() const = 0;
  // Replaces the window's icon (the taskbar and window-switcher image); an
  // error text when the image cannot be used.
  virtual std::optional<std::string> set_icon(const RgbaImage& icon) = 0;
  // True where the taskbar draws a small overlay over the window's button
  // (Windows); elsewhere marks go into the window's icon.
  virtual bool has_taskbar_overlay() const { return false; }
  // Sets the overlay from the pixels, or clears it for nullptr; an error text
  // when the system refuses.
  virtual std::optional<std::string> set_taskbar_overlay(const RgbaImage* /*overlay*/) {
    return std::string("this window has no taskbar overlay");
  }
  virtual void evaluate_script(const std::string& script) = 0;
  // The toolkit's own window (GtkWindow*, HWND), as dialogs take their parent.
  virtual void* native_handle() const { return nullptr; }
};

// Must be called on the main thread after init_ui.
std::unique_ptr<MainWindow> create_main_window(const MainWindowOptions& options, MainWindowCallbacks callbacks);

// Prepares the toolkit; false when there is no display.
bool init_ui(int* argc, char*** argv);

}  // namespace qb::platform
