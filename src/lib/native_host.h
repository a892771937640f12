// The native commands' view of the running program.
//
// The application object implements NativeHost. Everything here is called on
// the main (event-loop) thread unless a comment says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/rgba_image.h"
#include "platform/clipboard.h"
#include "platform/main_window.h"
#include "platform/save_dialog.h"
#include "platform/secret_store.h"
#include "platform/tray_icon.h"

namespace qb {

// The tray icon with the identifier "main".
using platform::TrayIcon;

class NativeHost {
 public:
  virtual ~NativeHost() = default;

  // The application identifier of the configuration ("kr.sorvanehold.desktopchat").
  virtual std::string app_identifier() = 0;
  virtual SecretStore& secret_store() = 0;
  virtual Clipboard& clipboard() = 0;

  // nullptr when there is no window "main".
  virtual platform::MainWindow* main_window() = 0;
  // The definition's default window icon; nullptr when it has none.
  virtual const RgbaImage* default_window_icon() = 0;
  // nullptr until the tray icon "main" exists (and for good if building it
  // failed, unless a tray host starts later).
  virtual TrayIcon* tray_icon() = 0;
  // The tooltip the page asked for last, kept for an icon that comes later.
  virtual void remember_tray_tooltip(const std::string&) {}

  // The count docks show on the program's launcher entry; 0 hides it.
  virtual void set_launcher_count(std::int64_t) {}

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
  // Runs `work` on the one thread that talks to the credential store: one
  // call at a time, in the order they came, so a save and a later delete never
  // swap places, and none holds up the main loop while a prompt is up.
  virtual void run_on_secret_thread(std::function<void()> work) = 0;
  // Queues `task` to run on the main thread. Callable from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;

  // The save-file dialog; `done` runs on the main thread once it closes.
  virtual void show_save_dialog(const platform::SaveDialogRequest& request,
                                std::function<void(platform::SaveDialogResult)> done) {
    platform::show_save_dialog(request, std::move(done));
  }
};

// Brings the window "main" to the front: unminimize, show, focus, in that
// order; no window, nothing happens. A later start's launch lets the focus
// come from its launcher.
void show_main_window(NativeHost& host, const platform::LaunchActivation& launch = {});

}  // namespace qb
