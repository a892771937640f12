// The start-up routine: the shell services in the order the shell initialises
// them, the set-up step and the native command handler.
#include <cstdio>
#include <filesystem>

#include "base/utf8_path.h"
#include "lib/tray_menu.h"
#include "platform/browser.h"
#include "platform/main_loop.h"
#include "platform/installer_launcher.h"
#include "platform/paths.h"
#include "platform/relaunch.h"
#include "shell/app.h"
#include "shell/services/autostart.h"
#include "shell/services/deep_link.h"
#include "shell/services/event.h"
#include "shell/services/http.h"
#include "shell/services/desktop_notification_service.h"
#include "shell/services/opener.h"
#include "shell/services/process.h"
#include "shell/services/tray_service.h"
#include "shell/services/updater/updater_service.h"
#include "shell/services/window.h"
#include "shell/services/window_state.h"
#include "shell/single_instance/second_start.h"

namespace qb {
namespace {

// Null when this start handed off, found a busy holder or could not listen; that null goes to the
// app as it is, and make_process checks for it.
std::unique_ptr<ShellService> make_single_instance(App& app) {
  auto service =
      start_single_instance(app.context().config.identifier, app.arguments(), app.launch(), app,
                            [&app](bool handed_off) { app.exit_app(handed_off ? exit_ok : exit_startup_failure); });
  // Only the raw pointer goes to the app; ownership stays with the returned pointer.
  app.keep_single_instance(service.get());
  return service;
}

std::unique_ptr<ShellService> make_deep_link(App& app) {
  auto service = std::make_unique<DeepLinkService>(link_schemes(app.context().config));
  // The start-up link is read from this process's own arguments.
  service->take_startup_link(app.arguments());
  app.keep_deep_link(service.get());
  return service;
}

std::unique_ptr<ShellService> make_http(App& app) {
  // Cookies and the page's local storage live here: the user's eyes only.
  std::filesystem::create_directories(utf8_path(app.data_dir()));
  std::error_code ignored;
  // Replace sets exactly owner read, write and execute, dropping any group or other bits.
  std::filesystem::permissions(utf8_path(app.data_dir()), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ignored);
  // The service gets the cookie file's path, plus hooks to run work on the worker pool and to post
  // tasks back to the main loop.
  return std::make_unique<HttpService>(
      app.data_dir() + "/.cookies", [&app](std::function<void()> work) { app.run_on_worker(std::move(work)); },
      [&app](std::function<void()> task) { app.post_to_main(std::move(task)); });
}

std::unique_ptr<ShellService> make_notification(App& app) {
  return make_desktop_notification_service(app.context().config.identifier, app.default_window_icon());
}

std::unique_ptr<ShellService> make_autostart(App& app) {
  const AppConfig& config = app.context().config;
  return std::make_unique<AutostartService>(
      platform::make_session_autostart(config.identifier, config.product_title, platform::current_executable()));
}

std::unique_ptr<ShellService> make_window_state(App& app) {
  // For example a config folder "/c" gives "/c/.window-state.json".
  auto service = std::make_unique<WindowStateService>(app.config_dir() + "/" + window_state_file_name,
                                                      [&app] { app.save_window_state(); });
  app.keep_window_state(service.get());
  return service;
}

std::unique_ptr<ShellService> make_opener(App&) { return std::make_unique<OpenerService>(platform::open_in_browser); }

std::unique_ptr<ShellService> make_event(App& app) {
  return std::make_unique<EventService>(
      [&app](const std::string& event, const nlohmann::json& payload) { app.emit(event, payload); });
}

std::unique_ptr<ShellService> make_window(App& app) {
  // Both lambdas ask the app at each call, so the window need not exist when the service is made.
  return std::make_unique<WindowService>([&app] { return app.main_window(); }, [&app] { app.close_requested(); });
}

std::unique_ptr<ShellService> make_tray(App& app) {
  // The tray icon is looked up on each call, since build_tray_icon may set it only later.
  return std::make_unique<TrayService>([&app] { return tray_can_show_window(app.tray_icon()); });
}

// The set-up step: the tray icon, once the window exists.
void build_tray_icon(App& app) {
  TrayRouting routing{
      [&app] { show_main_window(app); },
      [&app](int code) { app.exit_app(code); },
      [&app](const std::string& event, const nlohmann::json& payload) { app.emit(event, payload); },
  };
  // When no tray can be built now, a watch builds it once a tray host appears and hands it to the
  // app.
  if (auto tray = build_tray(app.default_window_icon(), app.app_identifier(), routing)) {
    app.set_tray_icon(std::move(tray));
    return;
  }
  // A panel that comes up after the program still gets the icon.
  app.set_tray_host_watch(
      build_tray_when_host_starts(app.default_window_icon(), app.app_identifier(), routing,
                                  [&app](std::unique_ptr<TrayIcon> tray) { app.set_tray_icon(std::move(tray)); }));
}

// The program cannot tell which installer installed it, so the names carry no kind.
std::unique_ptr<ShellService> make_updater(App& app) {
  UpdaterSettings settings;
  // A settings error does not stop start-up; it is passed to the service, and the download folder
  // is set either way.
  auto error = updater_settings_from(app.context().config, platform_keys(build_os, build_arch, std::nullopt), settings);
  settings.download_dir = platform::app_cache_dir(app.app_identifier());
  UpdaterService::Hooks hooks;
  hooks.run_on_worker = [&app](std::function<void()> work) { app.run_on_worker(std::move(work)); };
  hooks.post_to_main = [&app](std::function<void()> task) { app.post_to_main(std::move(task)); };
  hooks.emit = [&app](const nlohmann::json& payload) { app.emit(update_progress_event, payload); };
  // Window state is saved before the installer is launched, since the app exits after installing.
  hooks.before_install = [&app] { app.save_window_state(); };
  hooks.launch = platform::launch_installer;
  hooks.exit_after_install = [&app] { app.exit_app(exit_ok); };
  hooks.fetch = [](const UpdateFetchRequest& request, const UpdateFetchProgress* progress) {
    // The flag is never set, so fetches made through this hook are never cancelled by it.
    static const std::atomic<bool> never{false};
    return fetch_for_update(request, progress, never);
  };
  return std::make_unique<UpdaterService>(std::move(settings), std::move(error), std::move(hooks));
}

std::unique_ptr<ShellService> make_process(App& app) {
  ProcessService::Hooks hooks;
  hooks.exit_hook = [&app] { app.save_window_state(); };
  hooks.instance_leaving = [&app](bool leaving) {
    // The single-instance service may be null, so leaving is only passed on when it exists.
    if (auto* instance = app.single_instance()) instance->set_leaving(leaving);
  };
  hooks.start_again = platform::start_self_again;
  hooks.exit = [&app](int code) { app.exit_app(code); };
  return std::make_unique<ProcessService>(std::move(hooks));
}

App::ServiceFactory unsupported(const std::string& key) {
  // key is copied into the factory, so the caller's string need not outlive it.
  return [key](App&) { return std::make_unique<CommandlessService>(key); };
}

}  // namespace

void configure_startup(App& app) {
  app.register_service("single-instance", make_single_instance);
  app.register_service("deep-link", make_deep_link);
  app.register_service("http", make_http);
  app.register_service("notification", make_notification);
  app.register_service("autostart", make_autostart);
  app.register_service("window-state", make_window_state);
  app.register_service("opener", make_opener);
  app.register_service("updater", make_updater);
  app.register_service("process", make_process);
  // These keys get a placeholder service with no commands.
  app.register_service("dialog", unsupported("dialog"));
  app.register_service("clipboard-manager", unsupported("clipboard-manager"));
  // The shell's own services come after the program's.
  app.register_service("path", unsupported("path"));
  app.register_service("event", make_event);
  app.register_service("window", make_window);
  app.register_service("webview", unsupported("webview"));
  app.register_service("app", unsupported("app"));
  app.register_service("resources", unsupported("resources"));
  app.register_service("image", unsupported("image"));
  app.register_service("menu", unsupported("menu"));
  app.register_service("tray", make_tray);
  // The tray icon is built in the set-up step rather than by a service factory.
  app.set_setup_step(build_tray_icon);
  // The page's session token (web/service/sessionTokenStore.ts).
  app.set_session_secret_key("desktop_jwt");
  app.set_command_handler(dispatch_native_command);
}

int run(int argc, char** argv) {
  App app(argc, argv, platform_window_system());
  configure_startup(app);
  return app.run();
}

}  // namespace qb
