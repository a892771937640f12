/*
 * Builds a GTK top-level window around a WebKit view that loads its pages from a custom URI
 * scheme, with each path's bytes coming from the serve_file callback. Page messages to the "ipc"
 * handler reach on_command together with a reply callback. That callback may be run on any thread,
 * and PendingReply with post_to_main carries the answer and the release of WebKit objects back to
 * the main thread. navigation_allowed decides navigation against the scheme's localhost origin,
 * and new-window requests never open a view. Configure and window-state events keep the
 * unmaximized size, position and maximized flag, which geometry() reports for saving and
 * options.restore feeds back in.
 */
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/web_view_policy.h"
#include "base/wiped_string.h"
#include "platform/browser.h"
#include "platform/main_loop.h"
#include "platform/main_window.h"
#include "platform/gtk/colour_scheme_gtk.h"
#include "platform/gtk/web_view_guard.h"
#include "platform/gtk/web_view_paste.h"
#include "platform/gtk/web_view_tooltip.h"

namespace qb::platform {
namespace {

// A page command waiting for its answer. The answer may come from any thread;
// WebKit must be called on the main thread, so answering hops there, and so does
// letting go of the reply: the last owner may well be a worker.
struct PendingReply {
  // Takes its own references on the reply and on the message's JS context, so both outlive the
  // signal handler while a command is answered later.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  // The lambda copies the two raw pointers, so it still works after this object is gone. When the
  // last shared_ptr dies on a worker thread, the unrefs run later on the main thread.
  ~PendingReply() {
    auto release = [r = reply, c = context] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (on_main_thread())
      release();
    else
      post_to_main(release);
  }
  // Copies are deleted because each copy's destructor would drop the same two references again.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* context;  // the message's own, for building its answer value
};

// Runs on the main thread only. On success, text is JSON parsed in the message's own context; JSON
// that will not parse rejects the page's promise with "unreadable answer". On failure, text itself
// becomes the error message.
void answer_on_main(const std::shared_ptr<PendingReply>& pending, bool ok, const char* text) {
  if (ok) {
    JSCValue* value = jsc_value_new_from_json(pending->context, text);
    if (!value) {
      webkit_script_message_reply_return_error_message(pending->reply, "unreadable answer");
      return;
    }
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, text);
  }
}

// A saved place on a screen that is gone would put the window out of sight:
// its top-left area must lie on one of today's monitors.
bool on_some_monitor(const WindowGeometry& g) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  // The saved position counts as visible when a 48×48 square at the window's top-left corner
  // overlaps a monitor.
  const int grip = 48;  // enough of the title area to take hold of
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    // Example: for a monitor spanning x 0 to 1920, a saved x of -40 gives -40+48=8 > 0, so the
    // position is kept. A saved x of -60 gives -12, so the move is skipped and the window manager
    // places the window.
    if (g.x + grip > area.x && g.x < area.x + area.width && g.y + grip > area.y && g.y < area.y + area.height)
      return true;
  }
  return false;
}

// A Wayland session takes the activation token; a launcher that knows only the older variable passes
// the token as the startup id there. An X display takes the startup id alone.
const std::string& startup_id_for_display(const LaunchActivation& launch) {
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()) && !launch.activation_token.empty())
    return launch.activation_token;
  return launch.startup_id;
}

class GtkMainWindow : public MainWindow {
 public:
  // build() runs here, so the window is shown and its start page requested before the constructor
  // returns. callbacks_ is declared and initialised before build uses it.
  GtkMainWindow(MainWindowOptions options, MainWindowCallbacks callbacks)
      : options_(std::move(options)), callbacks_(std::move(callbacks)) {
    build();
  }

  ~GtkMainWindow() override {
    if (window_) gtk_widget_destroy(window_);
    // Replies still in flight keep a pointer to it; the window lives until exit.
  }

  void set_title(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }

  void show() override { gtk_widget_show_all(window_); }

  void hide() override { gtk_widget_hide(window_); }

  void unminimize() override { gtk_window_deiconify(GTK_WINDOW(window_)); }

  void focus() override { gtk_window_present(GTK_WINDOW(window_)); }

  // With the launcher's startup id set first, the present carries it: on Wayland the compositor's
  // token (xdg-activation), on X11 the launch's time, which the window manager weighs against the
  // focused window's last input, and the launcher's startup notification ends.
  void focus_with(const LaunchActivation& launch) override {
    const std::string& id = startup_id_for_display(launch);
    if (!id.empty()) gtk_window_set_startup_id(GTK_WINDOW(window_), id.c_str());
    focus();
  }

  bool is_focused() const override { return gtk_window_is_active(GTK_WINDOW(window_)); }

  bool is_visible() const override { return gtk_widget_get_visible(window_); }

  // Reports the last unmaximized size and position that on_configure recorded, plus the current
  // maximized flag. A window saved while maximized therefore restores to its earlier normal size
  // before it is maximized again.
  WindowGeometry geometry() const override {
    WindowGeometry g = normal_;
    g.maximized = maximized_;
    return g;
  }

  // Expects tightly packed 8-bit RGBA rows of width*4 bytes; a 32×32 icon needs exactly 4096
  // bytes. A zero dimension or any other byte count returns the error text and leaves the window's
  // icon untouched.
  std::optional<std::string> set_icon(const RgbaImage& icon) override {
    const int width = static_cast<int>(icon.width), height = static_cast<int>(icon.height);
    if (width <= 0 || height <= 0 || icon.pixels.size() != std::size_t{icon.width} * icon.height * 4)
      return std::string("the window icon could not be set");
    // g_bytes_new copies the pixels, and the pixbuf keeps its own reference to the bytes, so
    // dropping ours right away leaves the pixbuf intact.
    GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
    g_bytes_unref(bytes);
    if (!pixbuf) return std::string("the window icon could not be set");
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    g_object_unref(pixbuf);
    return std::nullopt;
  }

  void* native_handle() const override { return window_; }

  // No callback is given, so the script's result and any error it throws are discarded.
  void evaluate_script(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

 private:
  void build() {
    // Mode 0700 limits the web data and cache directories to the user. Both are created before the
    // data manager is pointed at them.
    g_mkdir_with_parents(options_.data_dir.c_str(), 0700);
    g_mkdir_with_parents(options_.cache_dir.c_str(), 0700);
    follow_desktop_colour_scheme();

    // Cookies, storage and caches go under the given directories rather than WebKit's defaults.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // No destroy notify is given, and this window is the data pointer, so the context must not
    // serve requests after the window is gone.
    webkit_web_context_register_uri_scheme(context_, options_.scheme.c_str(), &GtkMainWindow::on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Marking the scheme secure gives its pages a secure context. Marking it CORS-enabled lets
    // fetch and XHR treat it as they would HTTP.
    webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The internals script runs in the top frame only, at document start, so it is in place before
    // any page script. The two nullptrs mean no allow list and no block list.
    WebKitUserScript* script =
        webkit_user_script_new(options_.internals_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The signal's "::ipc" detail must match the handler name registered next. With a
    // reply-enabled handler, the page's postMessage returns a promise that is settled by the
    // reply.
    g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(&GtkMainWindow::on_script_message),
                     this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);

    // The engine picks how the view paints. Without its compositing, the window stops showing new
    // frames once an input method (XIM) gives the view an X window of its own.
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
    g_object_unref(content);
    // Page console on stdout, for looking into the page from outside while developing.
    if (g_getenv("QB_PAGE_CONSOLE"))
      g_object_set(webkit_web_view_get_settings(view_), "enable-write-console-messages-to-stdout", TRUE, nullptr);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkMainWindow::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkMainWindow::on_create), this);
    // Lets on_scheme_changed, which receives only the view, find this window.
    g_object_set_data(G_OBJECT(view_), "qb-main-window", this);
    // g_signal_connect_object ties the connection to the view, so it is dropped once the view is
    // finalized. The swapped flag makes the view the handler's first argument.
    if (GtkSettings* settings = gtk_settings_get_default())
      g_signal_connect_object(settings, "notify::gtk-application-prefer-dark-theme",
                              G_CALLBACK(&GtkMainWindow::on_scheme_changed), view_, G_CONNECT_SWAPPED);
    guard_web_view(view_);
    keep_tooltips_current(view_);
    paste_images_into(view_);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    GdkGeometry hints{};
    hints.min_width = options_.min_width;
    hints.min_height = options_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // Seeds normal_ with the default size so geometry() has values before the first configure
    // event.
    normal_.width = options_.width;
    normal_.height = options_.height;
    // A restored geometry replaces the defaults. Its position is applied only when it was saved
    // with one and lies on a current monitor. Maximizing comes after the default size is set, so
    // unmaximizing returns to the restored size.
    if (options_.restore) {
      const WindowGeometry& r = *options_.restore;
      normal_ = r;
      gtk_window_set_default_size(GTK_WINDOW(window_), r.width, r.height);
      if (r.has_position && on_some_monitor(r)) gtk_window_move(GTK_WINDOW(window_), r.x, r.y);
      if (r.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Needs window_, since it installs its CSS on the window's style context.
    paint_background();
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkMainWindow::on_delete), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(&GtkMainWindow::on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(&GtkMainWindow::on_focus_out), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkMainWindow::on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkMainWindow::on_window_state), this);

    std::string start = options_.scheme + "://localhost" + options_.start_path;
    webkit_web_view_load_uri(view_, start.c_str());
    gtk_widget_show_all(window_);
    // Puts keyboard input into the page from the start.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  // The web view's own background, drawn before (and under) the page: the colour of the
  // desktop's scheme as the page will use it.
  void paint_background() {
    // The choice follows GTK's prefer-dark setting. An empty or unparseable colour returns early,
    // leaving both the view's and the window's backgrounds as they were.
    gboolean dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    const std::string& colour = dark ? options_.background_dark : options_.background_light;
    GdkRGBA rgba;
    if (colour.empty() || !gdk_rgba_parse(&rgba, colour.c_str())) return;
    webkit_web_view_set_background_color(view_, &rgba);
    // The window itself shows before the web view draws anything.
    if (!background_css_) {
      background_css_ = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(background_css_),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // For example, "#1e1e1e" gives "window { background-color: #1e1e1e; }".
    std::string css = "window { background-color: " + colour + "; }";
    gtk_css_provider_load_from_data(background_css_, css.c_str(), -1, nullptr);
  }

  GtkCssProvider* background_css_ = nullptr;

  // Connected swapped, so the view arrives as the first argument.
  static void on_scheme_changed(gpointer view, GParamSpec*, gpointer) {
    auto* self = static_cast<GtkMainWindow*>(g_object_get_data(G_OBJECT(view), "qb-main-window"));
    if (self) self->paint_background();
  }

  // A null path, a missing serve_file callback, or an empty result from it all produce the 404
  // response below.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedFile> file;
    if (path && self->callbacks_.serve_file) file = self->callbacks_.serve_file(path);
    if (!file) {
      // A real 404 lets the page's fetch see the status.
      static const char body[] = "not found";
      // The body is static, so the stream needs no free function. sizeof body - 1 leaves out the
      // terminating NUL, giving a 9-byte body.
      GInputStream* stream = g_memory_input_stream_new_from_data(body, sizeof body - 1, nullptr);
      WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof body - 1);
      webkit_uri_scheme_response_set_status(response, 404, "Not Found");
      webkit_uri_scheme_response_set_content_type(response, "text/plain");
      webkit_uri_scheme_request_finish_with_response(request, response);
      g_object_unref(response);
      g_object_unref(stream);
      return;
    }
    // The file's bytes move to the heap rather than being copied. The GBytes free function deletes
    // the string when the stream drops its last reference, so the data lives as long as WebKit
    // reads it.
    auto* bytes = new std::string(std::move(file->bytes));
    GBytes* data = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    // no-cache makes the engine revalidate each load, so a page is not served from a stale cached
    // copy. The content type goes on both the response and its headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
  }

  // Runs once per message posted to "ipc". Returning TRUE tells WebKit the reply will be answered
  // later; pending holds the reply until then.
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // The message and its answer may carry the session token: each copy made
    // here is wiped before it is freed.
    char* json = jsc_value_to_json(value, 0);
    // A value that will not convert to JSON reaches the handler as an empty message.
    std::string message = json ? json : "";
    if (json) wipe_bytes(json, std::strlen(json));
    g_free(json);
    // The handler learns which page sent the command; a view with no URI passes "".
    const char* uri = webkit_web_view_get_uri(self->view_);
    // May be called from any thread. The text is copied into a WipedString shared with the posted
    // task, and the argument's own bytes are wiped at once. pending is captured, so the reply
    // stays alive until the answer is delivered.
    CommandReply answer = [pending](bool ok, std::string text) {
      auto held = std::make_shared<WipedString>(text);
      wipe_bytes(text.data(), text.size());
      if (on_main_thread()) {
        answer_on_main(pending, ok, held->c_str());
      } else {
        post_to_main([pending, ok, held] { answer_on_main(pending, ok, held->c_str()); });
      }
    };
    if (self->callbacks_.on_command) {
      self->callbacks_.on_command(std::move(message), uri ? uri : "", std::move(answer));
    } else {
      // With no handler, the page's promise is rejected at once.
      answer(false, "no command handler");
    }
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && navigation_allowed(uri, self->options_.scheme + "://localhost")) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Ignored first, so no second view is ever opened. The user-gesture flag then helps decide
        // whether the link goes to the external browser, where a failure is only logged.
        webkit_policy_decision_ignore(decision);
        if (uri && new_window_action(uri, webkit_navigation_action_is_user_gesture(action)) ==
                       NewWindowAction::open_in_browser) {
          std::string error;
          if (!open_in_browser(uri, error))
            std::fprintf(stderr, "[window] the link could not be opened: %s\n", error.c_str());
        }
        return TRUE;
      }
      // Other decision types, such as responses, keep WebKit's default handling.
      default: return FALSE;
    }
  }

  // Returning nullptr tells WebKit not to create the requested view.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    // The page decides what a close means; the window itself always stays.
    if (self->callbacks_.on_close_requested) self->callbacks_.on_close_requested();
    // TRUE stops GTK's default handler, which would destroy the window.
    return TRUE;
  }

  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    if (self->callbacks_.on_focus_changed) self->callbacks_.on_focus_changed(true);
    // FALSE lets GTK's own focus handling continue.
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    if (self->callbacks_.on_focus_changed) self->callbacks_.on_focus_changed(false);
    return FALSE;
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    // Size and position are recorded only while not maximized, so normal_ keeps the size to
    // restore. The callback still fires on every configure.
    if (!self->maximized_) {
      gtk_window_get_size(GTK_WINDOW(widget), &self->normal_.width, &self->normal_.height);
      gtk_window_get_position(GTK_WINDOW(widget), &self->normal_.x, &self->normal_.y);
    }
    if (self->callbacks_.on_geometry_changed) self->callbacks_.on_geometry_changed();
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
    auto* self = static_cast<GtkMainWindow*>(self_ptr);
    bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // The callback fires only when the maximized bit flips; changes to other state bits are not
    // reported.
    if (maximized != self->maximized_) {
      self->maximized_ = maximized;
      if (self->callbacks_.on_geometry_changed) self->callbacks_.on_geometry_changed();
    }
    return FALSE;
  }

  MainWindowOptions options_;
  MainWindowCallbacks callbacks_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  // The last unmaximized size and position, together with whether a position is known, as used for
  // saving and restoring.
  WindowGeometry normal_{};
  bool maximized_ = false;
};

}  // namespace

// gtk_init_check reports failure, for example when there is no display, instead of exiting the
// process.
bool init_ui(int* argc, char*** argv) { return gtk_init_check(argc, argv); }

std::unique_ptr<MainWindow> create_main_window(const MainWindowOptions& options, MainWindowCallbacks callbacks) {
  return std::make_unique<GtkMainWindow>(options, std::move(callbacks));
}

}  // namespace qb::platform
