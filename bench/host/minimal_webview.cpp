// The reference for the host's start-up and memory: the least a GTK window
// with a WebKit view needs to show a page from a custom scheme: one button-
// sized block in the sign-in button's purple, which bench/host-startup
// watches for on the display. It prints "ready <unix ns>" once the page's
// script has run. With --field the page is one focused text field instead,
// the reference of bench/host-idle (its blinking caret repaints).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

static const char page[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>minimal</title>"
    "<script type=\"module\">window.webkit.messageHandlers.ready.postMessage(1);</script>"
    "</head><body><div style=\"width:240px;height:44px;background:#8b5cf6\"></div></body></html>";

static const char field_page[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>minimal</title></head>"
    "<body><input autofocus style=\"width:300px;height:32px\"></body></html>";

static bool with_field = false;

static void serve(WebKitURISchemeRequest* request, gpointer) {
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
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
