#include "platform/gtk/web_view_tooltip.h"

#include <gtk/gtk.h>

namespace qb::platform {
namespace {

constexpr const char* kStale = "qb-tooltip-stale";

bool stale(GtkWidget* view) { return g_object_get_data(G_OBJECT(view), kStale) != nullptr; }

// The page may change under the pointer now; the tooltip showing goes at once, since the
// question is asked again and answered with none.
gboolean on_press(GtkWidget* view, GdkEvent*, gpointer) {
  g_object_set_data(G_OBJECT(view), kStale, GINT_TO_POINTER(1));
  gtk_widget_trigger_tooltip_query(view);
  return FALSE;
}

// Runs before the toolkit asks for a tooltip on this motion, and before the engine sees it.
gboolean on_motion(GtkWidget* view, GdkEventMotion*, gpointer) {
  g_object_set_data(G_OBJECT(view), kStale, nullptr);
  return FALSE;
}

// Ahead of the engine's own answer, which would still be the title of the element it last saw.
gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
  if (stale(view)) g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

}  // namespace

void keep_tooltips_current(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
}

}  // namespace qb::platform
