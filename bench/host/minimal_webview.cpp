// The reference for the host's benchmarks: the least a GTK window with a
// WebKit view needs to show a page from a custom scheme. By default the page
// is one button-sized block in the sign-in button's purple, which
// bench/host-startup watches for on the display; it prints "ready <unix ns>"
// once the page's script has run. With --field the page is one focused text
// field, the reference of bench/host-idle (its blinking caret repaints). With
// --root DIR the files of DIR are served, DIR/index.html first: the static
// sign-in page of bench/host-startup and the row list of bench/host-busy.
//
// How the view paints is left to the engine, as the host leaves it, so the
// engine's own variables (WEBKIT_DISABLE_COMPOSITING_MODE, ...) set both the
// same way. The window has the host's size.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>

static const char page[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>minimal</title>"
    "<script type=\"module\">window.webkit.messageHandlers.ready.postMessage(1);</script>"
    "</head><body><div style=\"width:240px;height:44px;background:#8b5cf6\"></div></body></html>";

static const char field_page[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>minimal</title></head>"
    "<body><input autofocus style=\"width:300px;height:32px\"></body></html>";

static bool with_field = false;
static const char* root = nullptr;

static const char* type_of(const char* path) {
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".svg")) return "image/svg+xml";
  if (g_str_has_suffix(path, ".png")) return "image/png";
  if (g_str_has_suffix(path, ".woff2")) return "font/woff2";
  return "text/html";
}

static void serve(WebKitURISchemeRequest* request, gpointer) {
  if (root) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!path || strstr(path, "..")) path = "/index.html";
    gchar* file = g_build_filename(root, path, nullptr);
    gchar* text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file, &text, &size, nullptr)) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, path);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
    } else {
      GInputStream* stream = g_memory_input_stream_new_from_data(text, static_cast<gssize>(size), g_free);
      webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type_of(path));
      g_object_unref(stream);
    }
    g_free(file);
    return;
  }
  const char* text = with_field ? field_page : page;
  gsize size = with_field ? sizeof field_page - 1 : sizeof page - 1;
  GInputStream* stream = g_memory_input_stream_new_from_data(text, static_cast<gssize>(size), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), "text/html");
  g_object_unref(stream);
}

static void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::printf("ready %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  with_field = argc > 1 && g_strcmp0(argv[1], "--field") == 0;
  if (argc > 2 && g_strcmp0(argv[1], "--root") == 0) root = argv[2];
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  // The scheme is trusted as the host trusts its own: the app's stylesheet is a CORS request.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);  // the host's
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
