/* Loads a page in a WebKitGTK view at the window's opening size and prints the document title
   once it begins with "done:"; exits 0 when no result in it says "ok":false. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static int status = 2;

static void on_title(WebKitWebView* view, GParamSpec* pspec, gpointer data) {
  (void)pspec;
  (void)data;
  const char* title = webkit_web_view_get_title(view);
  if (!title || strncmp(title, "done:", 5) != 0) return;
  printf("%s\n", title + 5);
  status = strstr(title, "\"ok\":false") ? 1 : 0;
  gtk_main_quit();
}

static gboolean on_timeout(gpointer data) {
  (void)data;
  fprintf(stderr, "no result within the time limit\n");
  status = 3;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  g_timeout_add_seconds(120, on_timeout, NULL);
  gtk_main();
  return status;
}
