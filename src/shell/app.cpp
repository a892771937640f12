/*
 * Starts the application in a fixed order. It builds the application context on a large-stack
 * thread, asks the secret store in the background whether a session is stored, creates the
 * registered services in order and wires them into a CommandBridge with a fresh sender key. It
 * then opens the display, creates the main window with the bridge as its command path, runs the
 * set-up step and the main loop, and saves the window state at the end. context_ must exist before
 * nearly every other member is used. Tray, secret store, clipboard and icon are made lazily or
 * handed in later through NativeHost.
 */
#include "shell/app.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <random>

#include "lib/credentials.h"
#include "lib/tray_menu.h"
#include "platform/big_stack_thread.h"
#include "platform/idle.h"
#include "platform/launch_activation.h"
#include "platform/launcher_entry.h"
#include "platform/main_loop.h"
#include "platform/paths.h"
#include "shell/internals_script.h"
#include "shell/services/deep_link.h"
#include "shell/services/event.h"
#include "shell/services/window_state.h"

namespace qb {
namespace {

// The stack size of the thread that builds the application context, which the 8MiB failure message
// reports.
constexpr std::size_t definition_stack_bytes = std::size_t{8} * 1024 * 1024;
constexpr const char* page_scheme = "qb";
constexpr const char* page_origin = "qb://localhost";

// 128 random bits as hex: the key of the frame that runs the internals script.
std::string make_sender_key() {
  std::random_device random;
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    // Each call gives eight hex digits, so four calls make a 32-character key. part holds eight
    // digits and the null.
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    key += part;
  }
  return key;
}
// Groups a burst of geometry changes into one write, about 500 ms after the first change.
constexpr unsigned window_state_delay_ms = 500;

void startup_failure(const std::string& line) {
  // Flushed so that the line appears before the process exits with code 101.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// True only when the store said "nothing stored" in time. It may wait on the bus (or on a
// keyring that has to start); the window never waits long: without an answer the page
// decides after its own read.
bool signed_out_in_time(std::future<std::optional<bool>>& stored) {
  constexpr auto patience = std::chrono::milliseconds(150);
  // A missing session key leaves the future invalid. Either that or no answer within 150 ms counts
  // as not signed out.
  if (!stored.valid() || stored.wait_for(patience) != std::future_status::ready) return false;
  // The comparison holds only for an engaged false. A nullopt answer, where the store could not
  // tell, also returns false.
  return stored.get() == false;
}

}  // namespace

WindowSystem platform_window_system() {
  return {[] { return platform::init_ui(nullptr, nullptr); }, platform::create_main_window};
}

// The environment is read before any thread of the program runs.
App::App(int argc, char** argv, WindowSystem windows)
    : launch_(platform::take_launch_activation()), windows_(std::move(windows)) {
  // Null entries in argv become empty strings, so argv_ always has argc entries.
  for (int i = 0; i < argc; ++i) argv_.emplace_back(argv[i] ? argv[i] : "");
}

App::~App() {
  // A call still waiting on an unlock prompt would hold up the exit.
  if (secret_store_) secret_store_->cancel_pending();
}

void App::register_service(std::string name, ServiceFactory factory) {
  // The registration order is also the creation order in initialise_services.
  registrations_.push_back({std::move(name), std::move(factory)});
}

void App::set_setup_step(std::function<void(App&)> step) { setup_step_ = std::move(step); }

void App::set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

ShellService* App::service(std::string_view key) {
  // Linear search that returns the first service with the key.
  for (auto& service : services_)
    if (service->key() == key) return service.get();
  return nullptr;
}

// Valid only after build_definition has set context_.
std::string App::data_dir() const { return platform::app_data_dir(context_->config.identifier); }

std::string App::config_dir() const { return platform::app_config_dir(context_->config.identifier); }

bool App::build_definition() {
  std::string thread_error;
  // Exceptions that reach this frame, from loading the assets or from the thread call, end
  // start-up as failures.
  try {
    EmbeddedAssets assets = EmbeddedAssets::from_build();
    bool started = platform::run_on_thread_with_stack(
        definition_stack_bytes, "qb-definition",
        [&] { context_ = std::make_unique<ApplicationContext>(build_application_context(std::move(assets))); },
        thread_error);
    if (!started) {
      startup_failure("unable to create thread with 8MiB stack: " + thread_error);
      return false;
    }
  } catch (const std::exception& e) {
    startup_failure(std::string("the generated application context panicked during creation: ") + e.what());
    return false;
  } catch (...) {
    startup_failure("the generated application context panicked during creation");
    return false;
  }
  return true;
}

bool App::initialise_services() {
  for (auto& registration : registrations_) {
    std::unique_ptr<ShellService> service;
    try {
      // A factory may return null to opt out, throw to fail start-up, or call exit_app. exiting_
      // is checked right after the call.
      service = registration.factory(*this);
    } catch (const std::exception& e) {
      startup_failure("error while building the application: service " + registration.name + ": " + e.what());
      return false;
    }
    // Later factories are not run. run then sees exiting_ and returns exit_code_ before opening
    // the display.
    if (exiting_) return true;  // a later start handed its arguments over
    if (!service) continue;
    services_.push_back(std::move(service));
  }
  // The bridge sends non-plugin commands here. A false return, or no handler, becomes "not found"
  // in the bridge.
  bridge_ = std::make_unique<CommandBridge>(
      context_->authority, page_origin, [this](std::string name, nlohmann::json args, Responder responder) {
        if (!command_handler_) return false;
        NativeRequest request{std::move(name), std::move(args), std::move(responder)};
        return command_handler_(*this, std::move(request));
      });
  // Added only after every factory has run. The bridge keys services by key(), so a later service
  // with the same key replaces an earlier one.
  for (auto& service : services_) bridge_->add_service(*service);
  // Fresh for each run. create_window embeds it in the internals script, and the bridge rejects
  // messages that do not carry it.
  sender_key_ = make_sender_key();
  bridge_->set_sender_key(sender_key_);
  return true;
}

std::future<std::optional<bool>> App::ask_session_stored() {
  // A default future is invalid, which signed_out_in_time treats as not signed out.
  if (session_secret_key_.empty()) return {};
  auto answer = std::make_shared<std::promise<std::optional<bool>>>();
  std::future<std::optional<bool>> stored = answer->get_future();
  // The store is created here on the main thread before the task uses it. secret_thread_ is
  // declared after secret_store_, so it stops first.
  SecretStore& store = secret_store();
  // The identifier and key are copied into the task, so the secret thread reads no App member
  // except the store.
  run_on_secret_thread([answer, &store, identifier = app_identifier(), key = session_secret_key_] {
    answer->set_value(secret_stored(store, identifier, key));
  });
  return stored;
}

void App::create_window(bool signed_out) {
  const WindowConfig* config = find_window_config(context_->config, "main");
  WindowConfig fallback;
  // With no "main" entry, the window uses a default WindowConfig.
  if (!config) config = &fallback;
  platform::MainWindowOptions options;
  options.title = config->title;
  options.width = static_cast<int>(config->width);
  options.height = static_cast<int>(config->height);
  options.min_width = static_cast<int>(config->min_width.value_or(0));
  options.min_height = static_cast<int>(config->min_height.value_or(0));
  options.scheme = page_scheme;
  // A config url of "index.html" becomes "/index.html" under the qb scheme.
  options.start_path = "/" + config->url;
  options.data_dir = data_dir();
  options.cache_dir = platform::app_cache_dir(context_->config.identifier);
  options.internals_script = internals_script(sender_key_) + opener_click_script();
  // The signed-out start script runs only when the store answered "nothing stored" within the
  // wait.
  if (signed_out) options.internals_script += signed_out_start_script();
  // The page's own background (--qb-page-bg in web/styles/tokens.css), so the window shows no
  // white area before the first paint.
  options.background_light = "#edecf0";
  options.background_dark = "#0f0f14";
  if (window_state_) {
    // Saved geometry is restored only when a window state service was kept, and it is clamped to
    // the minimum size.
    if (auto saved = read_window_state(window_state_->path(), config->label))
      options.restore = clamp_to_minimum(*saved, options.min_width, options.min_height);
  }

  platform::MainWindowCallbacks callbacks;
  callbacks.on_command = [this](std::string message, const std::string& page_uri, platform::CommandReply reply) {
    handle_command(std::move(message), page_uri, std::move(reply));
  };
  callbacks.on_focus_changed = [this](bool focused) { emit(focused ? "window://focus" : "window://blur", nullptr); };
  callbacks.on_close_requested = [this] { close_requested(); };
  callbacks.on_geometry_changed = [this] { schedule_window_state_save(); };
  callbacks.serve_file = [this](const std::string& path) -> std::optional<platform::ServedFile> {
    auto asset = context_->assets.lookup(path);
    if (!asset) return std::nullopt;
    // The asset bytes are copied into the response. An unknown path gives nullopt.
    return platform::ServedFile{std::string(asset->bytes.begin(), asset->bytes.end()), asset->content_type};
  };
  window_ = windows_.create_window(options, std::move(callbacks));
  if (const RgbaImage* icon = default_window_icon()) (void)window_->set_icon(*icon);
}

void App::handle_command(std::string message, const std::string& page_uri, platform::CommandReply reply) {
  bridge_->handle(std::move(message), page_uri, window_responder(std::move(reply)));
}

int App::run() {
  // build_definition runs before everything else, because the session question, the services and
  // the window all read context_.
  if (!build_definition()) return exit_startup_failure;
  // Asked first, so the store's round trip runs alongside the services and the display.
  std::future<std::optional<bool>> session_stored = ask_session_stored();
  if (!initialise_services()) return exit_startup_failure;
  if (exiting_) return exit_code_;
  if (!windows_.open_display()) {
    startup_failure("error while building the application: cannot open the display");
    return exit_startup_failure;
  }
  // Waits here, after the services and the display are ready, for at most 150 ms.
  const bool signed_out = signed_out_in_time(session_stored);
  try {
    create_window(signed_out);
    // Exceptions from making the window or from the set-up step end start-up with 101.
    if (setup_step_) setup_step_(*this);
  } catch (const std::exception& e) {
    startup_failure(std::string("Failed to setup app: ") + e.what());
    return exit_startup_failure;
  }
  platform::run_main_loop();
  // Runs after the loop returns, whichever way it ended, so exit_app's state is saved here.
  save_window_state();
  return exit_code_;
}

void App::exit_app(int code) {
  exit_code_ = code;
  exiting_ = true;
  platform::quit_main_loop();
}

void App::close_requested() {
  // Unless tray_can_show_window accepts the current tray icon, which may be null, the program ends
  // with exit_ok. Otherwise the page hears the request and decides.
  if (!tray_can_show_window(tray_.get())) return exit_app(exit_ok);
  emit("window://close-requested", nullptr);
}

void App::emit(const std::string& event, const nlohmann::json& payload) {
  // Events emitted before the window exists are dropped.
  if (window_) window_->evaluate_script(event_dispatch_script(event, payload));
}

void App::schedule_window_state_save() {
  // At most one save is pending. Ten resize events within 500 ms lead to one write, and the flag
  // is cleared when the task runs so the next change schedules again.
  if (save_scheduled_ || !window_state_) return;
  save_scheduled_ = true;
  platform::post_to_main_after(window_state_delay_ms, [this] {
    save_scheduled_ = false;
    save_window_state();
  });
}

void App::save_window_state() {
  if (!window_ || !window_state_) return;
  write_window_state(window_state_->path(), "main", window_->geometry());
}

std::string App::app_identifier() { return context_->config.identifier; }

SecretStore& App::secret_store() {
  // Created on first use and kept until the App is destroyed.
  if (!secret_store_) secret_store_ = make_system_secret_store();
  return *secret_store_;
}

Clipboard& App::clipboard() {
  if (!clipboard_) clipboard_ = make_system_clipboard();
  return *clipboard_;
}

platform::MainWindow* App::main_window() { return window_.get(); }

const RgbaImage* App::default_window_icon() {
  // Built once from the context's bytes as a 32×32 image. Before build_definition it returns null
  // and caches nothing.
  if (!icon_ && context_) {
    RgbaImage image;
    image.width = 32;
    image.height = 32;
    image.pixels.assign(context_->default_window_icon.begin(), context_->default_window_icon.end());
    icon_ = std::move(image);
  }
  return icon_ ? &*icon_ : nullptr;
}

TrayIcon* App::tray_icon() { return tray_.get(); }

void App::set_tray_icon(std::unique_ptr<TrayIcon> tray) {
  tray_ = std::move(tray);
  // A tooltip remembered before the icon existed is applied now. Its result is ignored.
  if (tray_ && !tray_tooltip_.empty()) (void)tray_->set_tooltip(tray_tooltip_);
}

void App::set_launcher_count(std::int64_t count) {
  // Docks without the launcher-entry interface simply do not listen.
  (void)platform::publish_launcher_count(context_->config.identifier + ".desktop", count);
}

std::optional<double> App::idle_seconds() { return platform::system_idle_seconds(); }

std::optional<std::vector<std::string>> App::link_schemes() {
  if (!deep_link_) return std::nullopt;
  return deep_link_->schemes();
}

void App::replace_current_links_and_emit(const std::vector<std::string>& links) {
  if (!deep_link_) return;
  // The lock from replace_current is held until this function returns, so the event is sent while
  // the new links are locked.
  auto lock = deep_link_->replace_current(links);
  emit("deep-link://new-url", links);
}

void App::run_on_worker(std::function<void()> work) { workers_.run(std::move(work)); }

void App::run_on_secret_thread(std::function<void()> work) { secret_thread_.run(std::move(work)); }

void App::post_to_main(std::function<void()> task) { platform::post_to_main(std::move(task)); }

}  // namespace qb
