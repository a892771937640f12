// The native commands' view of the running program, and the entry point the
// command bridge calls for every request whose name has no "plugin:" prefix.
//
// The application object implements NativeHost. Everything here is called on
// the main (event-loop) thread unless a comment says otherwise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clipboard.h"
#include "platform/rgba_image.h"
#include "platform/secret_store.h"

namespace qb {

// The window labelled "main".
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Each answers an error text on failure, nullopt on success.
  virtual std::optional<std::string> unminimize() = 0;
  virtual std::optional<std::string> show() = 0;
  virtual std::optional<std::string> set_focus() = 0;
  // Replaces the window's icon (the taskbar and window-switcher image).
  virtual std::optional<std::string> set_icon(const RgbaImage& icon) = 0;
};

// The tray icon with the identifier "main".
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // The text is passed on unchanged, an empty text too.
  virtual std::optional<std::string> set_tooltip(const std::string& text) = 0;
};

class NativeHost {
 public:
  virtual ~NativeHost() = default;

  // The application identifier of the configuration ("kr.sorvanehold.desktopchat").
  virtual std::string app_identifier() = 0;
  virtual SecretStore& secret_store() = 0;
  virtual Clipboard& clipboard() = 0;

  // nullptr when there is no window "main".
  virtual MainWindow* main_window() = 0;
  // The definition's default window icon; nullptr when it has none.
  virtual const RgbaImage* default_window_icon() = 0;
  // nullptr until the tray icon "main" exists (and for good if building it failed).
  virtual TrayIcon* tray_icon() = 0;

  // Seconds since the last user input; nullopt when the system cannot tell.
  virtual std::optional<double> idle_seconds() = 0;

  // Link-scheme service. The configured desktop schemes; nullopt
  // when the service is not registered or has no configuration.
  virtual std::optional<std::vector<std::string>> link_schemes() = 0;
  // Under the service's lock: replaces the current-link list with `links`,
  // then emits "deep-link://new-url" with them to every listener (a failed
  // emit is ignored).
  virtual void replace_current_links_and_emit(const std::vector<std::string>& links) = 0;

  // Runs `work` on a worker thread. Callable from any thread.
  virtual void run_on_worker(std::function<void()> work) = 0;
  // Queues `task` to run on the main thread. Callable from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;
};

struct NativeRequest {
  std::string name;         // case-sensitive
  nlohmann::json payload;   // an object of named arguments
  // Exactly one of the two is called, exactly once, for a handled request.
  // They may be called from another thread only through post_to_main.
  std::function<void(nlohmann::json)> resolve;
  std::function<void(std::string)> reject;
};

// True when `request.name` is one of the eight native commands: the request
// is then answered (now or later). False otherwise: the request is dropped
// unanswered and the bridge answers "Command <name> not found".
bool dispatch_native_command(NativeHost& host, NativeRequest&& request);

// Brings the window "main" to the front: unminimize, show, focus, in that
// order; a failed step does not stop the next; no window, nothing happens.
void show_main_window(NativeHost& host);

}  // namespace qb
