// The reference for the host's start-up and memory: the least a GTK window
// with a WebKit view needs to show a page from a custom scheme: one button-
// sized block in the sign-in button's purple, which bench/host-startup
// watches for on the display. It prints "ready <unix ns>" once the page's
// script has run. With --field the page is one focused text field instead,
// the reference of bench/host-idle (its blinking caret repaints). With
// --list WS_URL it is a list that appends each row arriving on the WebSocket
// and keeps the newest 400, the reference of bench/host-busy.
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

// The rows of the busy reference: each arriving message is a row with the
// sender, the text and the time; the list keeps the newest 400 and its end in view.
static const char list_page_head[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>minimal</title><style>"
    "html,body{margin:0;height:100%;font-family:sans-serif}"
    "ul{margin:0;padding:8px;height:100%;box-sizing:border-box;overflow-y:auto;list-style:none}"
    "li{margin:6px 0;display:flex;flex-direction:column;align-items:flex-start}"
    "b{font-size:12px}span{padding:8px 12px;border-radius:16px;background:#f1f1f4;max-width:75%}"
    "time{font-size:11px;color:#888}</style></head><body><ul id=\"list\"></ul><script>"
    "const list=document.getElementById('list');const socket=new WebSocket('";
static const char list_page_tail[] =
    "');socket.onmessage=(event)=>{const m=JSON.parse(event.data);const li=document.createElement('li');"
    "const b=document.createElement('b');b.textContent=m.sender;const span=document.createElement('span');"
    "span.textContent=m.content;const time=document.createElement('time');"
    "time.textContent=new Date(m.at).toLocaleTimeString('ko-KR',{hour:'numeric',minute:'2-digit'});"
    "li.append(b,span,time);list.append(li);while(list.childElementCount>400)list.firstElementChild.remove();"
    "list.scrollTop=list.scrollHeight;};</script></body></html>";

static bool with_field = false;
static gchar* list_page = nullptr;

static void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* text = list_page ? list_page : with_field ? field_page : page;
  gsize size = list_page ? strlen(list_page) : with_field ? sizeof field_page - 1 : sizeof page - 1;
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
  if (argc > 2 && g_strcmp0(argv[1], "--list") == 0)
    list_page = g_strconcat(list_page_head, argv[2], list_page_tail, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
