#pragma once
// The application object: registers the shell services in start-up order,
// builds the definition, opens the window "main", runs the set-up step and
// the event loop, and owns every native resource until the process ends.
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/dispatch.h"
#include "lib/native_host.h"
#include "platform/main_window.h"
#include "platform/tray_icon.h"
#include "shell/bridge.h"
#include "shell/definition/application_context.h"
#include "shell/services/shell_service.h"
#include "shell/worker_pool.h"

namespace qb {

class DeepLinkService;
class SingleInstanceService;
class WindowStateService;

// Exit codes of the process.
inline constexpr int exit_ok = 0;
inline constexpr int exit_startup_failure = 101;

// How the application opens its window: the platform's toolkit, or a fake in
// tests of the start-up.
struct WindowSystem {
  // Prepares the toolkit; false when there is no display.
  std::function<bool()> open_display;
  // Main thread, after open_display.
  std::function<std::unique_ptr<platform::MainWindow>(const platform::MainWindowOptions&,
                                                      platform::MainWindowCallbacks)>
      create_window;
};

// The platform's window and web view (GTK + WebKitGTK here).
WindowSystem platform_window_system();

class App : public NativeHost {
 public:
  App(int argc, char** argv, WindowSystem windows);
  ~App() override;

  // A service: its registration name and how to make it once the definition exists.
  using ServiceFactory = std::function<std::unique_ptr<ShellService>(App&)>;
  void register_service(std::string name, ServiceFactory factory);
  // Runs once after the window exists (the tray hangs here).
  void set_setup_step(std::function<void(App&)> step);
  // The secret key under which the page keeps its session: when the store has
  // nothing there at start, the first page paints its signed-out screen at once.
  void set_session_secret_key(std::string key) { session_secret_key_ = std::move(key); }
  using CommandHandler = std::function<bool(NativeHost&, NativeRequest&&)>;
  void set_command_handler(CommandHandler handler);

  // Builds everything and runs the event loop; returns the exit code. Start-up
  // failures write one line to standard error and answer 101.
  int run();

  // Ends the event loop with the code; the window state is saved first.
  void exit_app(int code);

  // Writes the main window's size, position and maximized flag now.
  void save_window_state();

  // The window's close button, or a close from the page: the page hides the
  // window into the tray; without a tray icon that a tray host shows now, the
  // program ends.
  void close_requested();

  // Application-wide event to the page's listeners (main thread).
  void emit(const std::string& event, const nlohmann::json& payload);

  const ApplicationContext& context() const { return *context_; }
  const std::vector<std::string>& arguments() const { return argv_; }
  // What this start's launcher gave it, taken from the environment at construction.
  const platform::LaunchActivation& launch() const { return launch_; }
  // The registered service with this key, or null.
  ShellService* service(std::string_view key);
  // The services the application calls itself, as their factories made them.
  void keep_deep_link(DeepLinkService* service) { deep_link_ = service; }
  void keep_window_state(WindowStateService* service) { window_state_ = service; }
  void keep_single_instance(SingleInstanceService* service) { single_instance_ = service; }
  SingleInstanceService* single_instance() const { return single_instance_; }
  // Folders of this application.
  std::string data_dir() const;
  std::string config_dir() const;

  // NativeHost
  std::string app_identifier() override;
  SecretStore& secret_store() override;
  Clipboard& clipboard() override;
  platform::MainWindow* main_window() override;
  const RgbaImage* default_window_icon() override;
  TrayIcon* tray_icon() override;
  // An icon that comes late takes the tooltip the page asked for meanwhile.
  void set_tray_icon(std::unique_ptr<TrayIcon> tray);
  void remember_tray_tooltip(const std::string& text) override { tray_tooltip_ = text; }
  // Kept until exit: the watch for a tray host that starts after the program.
  void set_tray_host_watch(std::unique_ptr<platform::TrayHostWatch> watch) { tray_watch_ = std::move(watch); }
  void set_launcher_count(std::int64_t count) override;
  std::optional<double> idle_seconds() override;
  std::optional<std::vector<std::string>> link_schemes() override;
  void replace_current_links_and_emit(const std::vector<std::string>& links) override;
  void run_on_worker(std::function<void()> work) override;
  void run_on_secret_thread(std::function<void()> work) override;
  void post_to_main(std::function<void()> task) override;

 private:
  struct Registration {
    std::string name;
    ServiceFactory factory;
  };

  bool build_definition();
  bool initialise_services();
  void create_window(bool signed_out);
  // Asks the store on its thread whether the page's session is stored; invalid
  // without a session key.
  std::future<std::optional<bool>> ask_session_stored();
  void schedule_window_state_save();
  void handle_command(std::string message, const std::string& page_uri, platform::CommandReply reply);

  std::vector<std::string> argv_;
  platform::LaunchActivation launch_;
  WindowSystem windows_;
  std::vector<Registration> registrations_;
  std::function<void(App&)> setup_step_;
  CommandHandler command_handler_;
  std::unique_ptr<ApplicationContext> context_;
  std::vector<std::unique_ptr<ShellService>> services_;
  std::unique_ptr<CommandBridge> bridge_;
  std::string sender_key_;  // known to the app's main frame only
  std::string session_secret_key_;
  DeepLinkService* deep_link_ = nullptr;
  WindowStateService* window_state_ = nullptr;
  SingleInstanceService* single_instance_ = nullptr;
  std::unique_ptr<platform::MainWindow> window_;
  std::unique_ptr<SecretStore> secret_store_;
  std::unique_ptr<Clipboard> clipboard_;
  std::optional<RgbaImage> icon_;
  std::unique_ptr<TrayIcon> tray_;
  std::string tray_tooltip_;
  std::unique_ptr<platform::TrayHostWatch> tray_watch_;
  WorkerPool workers_{8};
  // After the store, so it stops before the store goes away.
  WorkerPool secret_thread_{1};
  bool save_scheduled_ = false;
  int exit_code_ = exit_ok;
  bool exiting_ = false;
};

// The start-up routine: the shell services in their order, the set-up step
// and the native command handler.
void configure_startup(App& app);

// configure_startup on an App with the platform's window, then App::run.
int run(int argc, char** argv);

}  // namespace qb
