// The main window on Windows: a top-level window holding a WebView2 page
// served from the embedded files on the page's own scheme.
#include <windows.h>

#include "WebView2.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/page_channel.h"
#include "base/page_life.h"
#include "base/web_view_policy.h"
#include "base/wiped_string.h"
#include "platform/browser.h"
#include "platform/main_loop.h"
#include "platform/main_window.h"
#include "platform/win32/com_object_win32.h"
#include "platform/win32/icon_win32.h"
#include "platform/win32/page_channel_win32.h"
#include "platform/win32/page_files_webview2.h"
#include "platform/win32/page_messages_webview2.h"
#include "platform/win32/taskbar_overlay_win32.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/edge_runtime_win32.h"

namespace qb::platform {
namespace {

using win32::ComHandler;
using win32::narrow;
using win32::take_text;
using win32::widen;

using ControllerDone =
    ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ResourceRequested =
    ComHandler<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
               ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageReceived =
    ComHandler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
               ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting =
    ComHandler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
               ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using ContentLoading = ComHandler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
                                  ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using NewWindowRequested =
    ComHandler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
               ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ProcessFailed = ComHandler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                                 ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// init_ui registers this class with window_proc and open creates the window from it, so init_ui
// has to run before create_main_window.
constexpr const wchar_t* kWindowClass = L"qb-main-window";

// The page's processes as the engine reports their failures; the others (the
// GPU's, utilities, a frame's own renderer) come back by themselves.
std::optional<PageProcessEnd> process_end(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // Any kind not listed here gives nullopt, and process_failed then ignores the failure.
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return PageProcessEnd::engine_exited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return PageProcessEnd::renderer_exited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return PageProcessEnd::renderer_unresponsive;
    default: return std::nullopt;
  }
}

// The web view that answers are posted to, shared with the replies still owed:
// null once it is gone. Used on the main thread only.
struct AnswerTarget {
  // Not owned. The window holds the reference and clears this pointer before releasing it, so a
  // reply that runs later finds null and drops its answer.
  ICoreWebView2* webview = nullptr;
};

// A failure after the window exists still ends the start-up as one.
[[noreturn]] void fail_setup(const std::string& what) {
  // Flushed by hand because _Exit skips both stdio flushing and atexit handlers.
  std::fprintf(stderr, "Failed to setup app: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// Creation is asynchronous in steps: open makes the window and requests an environment,
// on_environment requests a controller, and on_controller configures the page, registers its
// handlers and navigates. Page requests flow through receive to on_command, and answers return
// through the shared answer_target_. Engine process failures go through page_, which may reload
// the page or rebuild the whole chain.
class WebView2Window : public MainWindow {
 public:
  WebView2Window(const MainWindowOptions& options, MainWindowCallbacks callbacks)
      : options_(options), callbacks_(std::move(callbacks)) {}

  // The answer target is cleared first so replies still queued on the main thread stop posting
  // into a web view that is about to be released. Close detaches the controller before the
  // references are dropped.
  ~WebView2Window() override {
    answer_target_->webview = nullptr;
    if (controller_) controller_->Close();
    if (webview_) webview_->Release();
    if (controller_) controller_->Release();
    if (environment_) environment_->Release();
    if (window_) {
      // Clearing the user data before DestroyWindow sends any messages raised during destruction
      // to DefWindowProcW rather than into a half-destroyed object.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (icon_) DestroyIcon(icon_);
  }

  void open(const win32::WebView2Runtime& runtime) {
    runtime_ = runtime;
    std::wstring title = widen(options_.title);
    window_ = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window_) throw std::runtime_error("the window could not be made: " + win32::system_error_text(GetLastError()));
    // Until this is set, window_proc hands every message, including those sent during
    // CreateWindowExW, to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The window is placed and shown before the page exists; the page arrives later through
    // on_environment and on_controller.
    place();
    // Only the request itself can fail here; a failure in the later asynchronous creation goes
    // through page_failed instead.
    HRESULT hr = make_environment();
    if (FAILED(hr)) throw std::runtime_error("the WebView2 environment could not be made: " + win32::hresult_text(hr));
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The user data is 0 before open sets it and after the destructor clears it.
    auto* self = reinterpret_cast<WebView2Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) return self->handle(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void set_title(const std::string& title) override { SetWindowTextW(window_, widen(title).c_str()); }
  // A minimized window is restored rather than just shown, since SW_SHOW would leave it minimized.
  void show() override { ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW); }
  void hide() override { ShowWindow(window_, SW_HIDE); }
  void unminimize() override {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  }
  void focus() override {
    // MoveFocus hands keyboard focus to the page; before the controller exists, only the window is
    // brought forward.
    SetForegroundWindow(window_);
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  bool is_focused() const override { return GetForegroundWindow() == window_; }
  bool is_visible() const override { return IsWindowVisible(window_); }

  // Uses the normal (restored) rectangle even while the window is maximized or minimized, keeping
  // maximized as a separate flag. A window restored at 800x600 from (100,50) and then maximized
  // gives x=100, y=50, width=800, height=600, maximized=true.
  WindowGeometry geometry() const override {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_, &placement);
    const RECT& r = placement.rcNormalPosition;
    WindowGeometry g;
    g.x = r.left;
    g.y = r.top;
    g.width = r.right - r.left;
    g.height = r.bottom - r.top;
    g.maximized = placement.showCmd == SW_SHOWMAXIMIZED;
    return g;
  }

  std::optional<std::string> set_icon(const RgbaImage& image) override {
    std::string error;
    HICON icon = win32::icon_from_rgba(image, error);
    if (!icon) return error;
    // The same icon is set for both sizes. The previous icon is destroyed only after the window
    // has switched to the new one, and icon_ owns it until it is replaced or the window is
    // destroyed.
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    if (icon_) DestroyIcon(icon_);
    icon_ = icon;
    return std::nullopt;
  }

  bool has_taskbar_overlay() const override { return true; }
  std::optional<std::string> set_taskbar_overlay(const RgbaImage* overlay) override {
    // A null image removes the overlay; otherwise the image is set together with its accessible
    // description.
    return overlay ? overlay_.set(window_, *overlay, L"읽지 않은 메시지") : overlay_.clear(window_);
  }

  void* native_handle() const override { return window_; }

  void evaluate_script(const std::string& script) override {
    // Does nothing while no page exists, at start-up or during a rebuild, and the script's result
    // is not awaited.
    if (webview_) webview_->ExecuteScript(widen(script).c_str(), nullptr);
  }

 private:
  // Converts 96-DPI units into pixels for this window's monitor: at 144 DPI, 800 becomes
  // 800*144/96 = 1200.
  int scaled(int logical) const { return MulDiv(logical, static_cast<int>(GetDpiForWindow(window_)), 96); }

  void place() {
    // A saved position restores the full placement. Otherwise only the size is set: a restore size
    // is used as pixels unscaled, while the default size is scaled, and Windows keeps the position
    // CW_USEDEFAULT chose.
    if (options_.restore && options_.restore->has_position) {
      WINDOWPLACEMENT placement{};
      placement.length = sizeof placement;
      const WindowGeometry& g = *options_.restore;
      placement.rcNormalPosition = {g.x, g.y, g.x + g.width, g.y + g.height};
      placement.showCmd = g.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      SetWindowPlacement(window_, &placement);
      return;
    }
    int width = options_.restore ? options_.restore->width : scaled(options_.width);
    int height = options_.restore ? options_.restore->height : scaled(options_.height);
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Both branches show the window, because SetWindowPlacement applies showCmd.
    ShowWindow(window_, options_.restore && options_.restore->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }

  void fit_page() {
    if (!controller_) return;
    RECT bounds;
    GetClientRect(window_, &bounds);
    // The page is sized to the whole client area. This runs on every WM_SIZE and once when the
    // controller arrives.
    controller_->put_Bounds(bounds);
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // The message id is registered at run time, so it cannot be a case label. Whenever the taskbar
    // creates a button for the window, the overlay is applied to it again.
    if (message == taskbar_button_created_) (void)overlay_.restore(window_);
    switch (message) {
      case WM_SIZE:
        fit_page();
        if (callbacks_.on_geometry_changed) callbacks_.on_geometry_changed();
        return 0;
      case WM_MOVE:
        if (callbacks_.on_geometry_changed) callbacks_.on_geometry_changed();
        return 0;
      case WM_ACTIVATE:
        if (callbacks_.on_focus_changed) callbacks_.on_focus_changed(LOWORD(wparam) != WA_INACTIVE);
        // break rather than return, so DefWindowProcW still performs the default activation
        // handling.
        break;
      case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // The minimum size is converted to pixels for the window's current DPI.
        info->ptMinTrackSize.x = scaled(options_.min_width);
        info->ptMinTrackSize.y = scaled(options_.min_height);
        return 0;
      }
      case WM_CLOSE:
        // The page decides (it hides to the tray); the window is never destroyed here.
        if (callbacks_.on_close_requested) callbacks_.on_close_requested();
        // Returning without calling DefWindowProcW prevents the default WM_CLOSE handling from
        // destroying the window.
        return 0;
      default: break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
  }

  HRESULT make_environment() {
    // Captures this raw, so the completion callback relies on the window still existing when the
    // environment is ready.
    return win32::create_webview2_environment(
        runtime_, widen(options_.data_dir), widen(options_.scheme),
        [this](HRESULT result, ICoreWebView2Environment* environment) { on_environment(result, environment); });
  }

  // At start-up a page that cannot be made ends the program; later, when the
  // page is made again after its browser process ended, the window stays.
  void page_failed(const std::string& what) {
    // Once recreating_ is set it stays set, so any later failure only logs.
    if (!recreating_) fail_setup(what);
    std::fprintf(stderr, "[window] %s\n", what.c_str());
    std::fflush(stderr);
  }

  void on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment)
      return page_failed("the WebView2 environment could not be made: " + win32::hresult_text(result));
    // The callback's argument is borrowed for the call's duration, so a reference is taken to keep
    // the environment.
    environment_ = environment;
    environment_->AddRef();
    auto* done = new ControllerDone([this](HRESULT r, ICoreWebView2Controller* controller) {
      on_controller(r, controller);
      return S_OK;
    });
    HRESULT hr = environment_->CreateCoreWebView2Controller(window_, done);
    // Drops the creation reference; per COM rules, the environment takes its own reference if it
    // keeps the handler for the pending call.
    done->Release();
    if (FAILED(hr)) page_failed("the WebView2 page could not be made: " + win32::hresult_text(hr));
  }

  void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller)
      return page_failed("the WebView2 page could not be made: " + win32::hresult_text(result));
    controller_ = controller;
    controller_->AddRef();
    // get_CoreWebView2 returns a counted reference, which the destructor or restart_page releases.
    controller_->get_CoreWebView2(&webview_);
    answer_target_->webview = webview_;
    fit_page();

    ICoreWebView2Settings* settings = nullptr;
    if (SUCCEEDED(webview_->get_Settings(&settings)) && settings) {
      settings->put_AreDevToolsEnabled(FALSE);
      settings->put_IsStatusBarEnabled(FALSE);
      settings->put_IsZoomControlEnabled(FALSE);
      settings->Release();
    }
    // Added before Navigate, so every document, the first included, gets the channel script and
    // then the internals script before its own scripts run.
    std::wstring script = widen(win32::page_channel_script() + options_.internals_script);
    webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);

    origin_ = widen(options_.scheme) + L"://localhost";
    // Only requests to this origin are intercepted and answered from callbacks_.serve_file, using
    // the custom scheme given to the environment with localhost as the host.
    webview_->AddWebResourceRequestedFilter((origin_ + L"/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    // The tokens are not kept: the handlers stay registered for the life of the web view.
    EventRegistrationToken token{};
    auto* served = new ResourceRequested([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
      win32::serve_page_file(environment_, narrow(origin_), callbacks_.serve_file, args);
      return S_OK;
    });
    webview_->add_WebResourceRequested(served, &token);
    // Each handler is released right after registering, leaving the web view holding it.
    served->Release();
    auto* received = new MessageReceived([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
      receive(args);
      return S_OK;
    });
    webview_->add_WebMessageReceived(received, &token);
    received->Release();
    auto* starting = new NavigationStarting([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
      LPWSTR raw_uri = nullptr;
      std::string uri = SUCCEEDED(args->get_Uri(&raw_uri)) ? take_text(raw_uri) : std::string();
      // A URI that cannot be read reaches navigation_allowed as an empty string.
      if (!navigation_allowed(uri, narrow(origin_))) args->put_Cancel(TRUE);
      return S_OK;
    });
    webview_->add_NavigationStarting(starting, &token);
    starting->Release();
    // Raised for each new top-level document (not for same-document navigations),
    // before its scripts run, so its first request is already counted as its own.
    auto* loading = new ContentLoading([this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
      page_.document_loading();
      return S_OK;
    });
    webview_->add_ContentLoading(loading, &token);
    loading->Release();
    auto* opening = new NewWindowRequested([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
      open_outside(args);
      return S_OK;
    });
    webview_->add_NewWindowRequested(opening, &token);
    opening->Release();
    auto* failed = new ProcessFailed([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
      COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
      if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) process_failed(kind);
      return S_OK;
    });
    webview_->add_ProcessFailed(failed, &token);
    failed->Release();

    // Navigation starts only after every handler is registered, so the first document's requests
    // and messages are caught.
    webview_->Navigate((origin_ + widen(options_.start_path)).c_str());
  }

  // Links that would open a window go to the user's browser instead; no
  // window ever opens.
  void open_outside(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Marked handled without a new window being supplied, so no popup opens, even when the link is
    // not sent to the browser either.
    args->put_Handled(TRUE);
    LPWSTR raw_uri = nullptr;
    std::string uri = SUCCEEDED(args->get_Uri(&raw_uri)) ? take_text(raw_uri) : std::string();
    BOOL by_user = FALSE;
    // A failed query counts as not started by the user.
    if (FAILED(args->get_IsUserInitiated(&by_user))) by_user = FALSE;
    if (new_window_action(uri, by_user != FALSE) != NewWindowAction::open_in_browser) return;
    std::string error;
    if (!open_in_browser(uri, error))
      std::fprintf(stderr, "[window] the link could not be opened: %s\n", error.c_str());
  }

  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    const std::optional<PageProcessEnd> end = process_end(kind);
    if (!end) return;
    std::string line;
    // page_ chooses among reload, rebuild or nothing from the kind of failure and the current
    // time, and writes the log line.
    const PageRestart restart = page_.process_failed(*end, PageRecovery::Clock::now(), line);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // Reloaded or made anew once the engine's own event has returned.
    if (restart != PageRestart::none) post_to_main([this, restart] { restart_page(restart); });
  }

  void restart_page(PageRestart restart) {
    if (restart == PageRestart::reload) {
      if (webview_) webview_->Reload();
      return;
    }
    // The whole engine is gone with its browser process: the page is made anew.
    answer_target_->webview = nullptr;
    if (controller_) {
      controller_->Close();
      controller_->Release();
      controller_ = nullptr;
    }
    if (webview_) webview_->Release();
    webview_ = nullptr;
    if (environment_) environment_->Release();
    environment_ = nullptr;
    // Set before the new environment is requested, so a failure from here on logs rather than
    // ending the program.
    recreating_ = true;
    HRESULT hr = make_environment();
    if (FAILED(hr)) page_failed("the WebView2 environment could not be made: " + win32::hresult_text(hr));
  }

  void receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
    std::string source;
    std::uint64_t id = 0;
    std::string message;
    // A request that cannot be read is dropped without any answer.
    if (!win32::read_page_request(args, source, id, message)) return;
    if (!callbacks_.on_command) {
      // Wiped over its full capacity, not just its length, when no command handler will take it.
      wipe_bytes(message.data(), message.capacity());
      return;
    }
    // The reply captures the shared target rather than the window, so a reply that outlives the
    // window can still check it, and it posts only while the web view exists.
    auto post = [target = answer_target_](const WipedText16& answer) {
      if (target->webview) target->webview->PostWebMessageAsJson(reinterpret_cast<const wchar_t*>(answer.c_str()));
    };
    // From here on the message belongs to on_command, and the reply is tied to the request id and
    // the page's current documents.
    callbacks_.on_command(std::move(message), source,
                          reply_to_document(page_.documents(), id, post_to_main, std::move(post)));
  }

  MainWindowOptions options_;
  MainWindowCallbacks callbacks_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  win32::TaskbarOverlay overlay_;
  // Registered once per window at construction; the name gives the same id everywhere in the
  // session.
  const UINT taskbar_button_created_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
  std::wstring origin_;
  win32::WebView2Runtime runtime_;
  PageLife page_;
  // Shared with outstanding replies so they can see that the web view is gone after the window
  // itself has been destroyed.
  std::shared_ptr<AnswerTarget> answer_target_ = std::make_shared<AnswerTarget>();
  bool recreating_ = false;
  ICoreWebView2Environment* environment_ = nullptr;
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* webview_ = nullptr;
};

}  // namespace

bool init_ui(int*, char***) {
  // Set before any window exists. WebView2 needs a single-threaded apartment, and
  // RPC_E_CHANGED_MODE, meaning COM is already initialized on this thread in another mode, is
  // accepted.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return false;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WebView2Window::window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  // A class that is already registered counts as success, so init_ui can be called more than once.
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::unique_ptr<MainWindow> create_main_window(const MainWindowOptions& options, MainWindowCallbacks callbacks) {
  // Without the runtime there is no window to show: the start-up fails here.
  win32::WebView2Runtime runtime = win32::find_webview2_runtime();
  // A non-empty error means no usable runtime was found. open can also throw, and the unique_ptr
  // then destroys the partly built window.
  if (!runtime.error.empty()) throw std::runtime_error(runtime.error);
  auto window = std::make_unique<WebView2Window>(options, std::move(callbacks));
  window->open(runtime);
  return window;
}

}  // namespace qb::platform
