/*
 * Makes GTK's prefer-dark setting follow the desktop's colour scheme. follow_desktop_colour_scheme
 * first records GTK's own setting. Unless GTK_THEME already asks for dark, it then fetches the
 * session bus asynchronously. on_session_bus subscribes to the portal's SettingChanged signal for
 * the appearance namespace, then sends an asynchronous Read of color-scheme. The Read reply and
 * each matching signal both pass through apply_scheme, which unwraps nested variants and sets
 * prefer-dark when the value is 1 or GTK's own choice was already dark.
 */
#include "platform/gtk/colour_scheme_gtk.h"

#include <gtk/gtk.h>

#include <cstring>

namespace qb::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";

// GTK's own value before the portal had its say: what every answer but
// "prefer dark" leaves in place.
gboolean gtk_own_choice = FALSE;

void prefer_dark(bool dark) {
  // Does nothing when GTK has no default settings object.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

// Read answers the value wrapped once more than SettingChanged does.
void apply_scheme(GVariant* value) {
  GVariant* inner = value ? g_variant_ref(value) : nullptr;
  // Peels every variant layer, so a Read reply of v holding u and a signal's bare u end the same.
  // Each pass keeps exactly one reference, released before moving on or at the end.
  while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  if (!inner) return;
  // A value of another type leaves the setting untouched. Any other number, such as 0 or 2, turns
  // prefer-dark off unless GTK's own choice was dark.
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
    prefer_dark(g_variant_get_uint32(inner) == 1 || gtk_own_choice);
  g_variant_unref(inner);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer) {
  // No portal, a refusal or the 2000 ms timeout ends here and leaves GTK's setting as it was.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (!reply) return;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply_scheme(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                        gpointer) {
  // Guards the (&s&sv) unpacking below against a signal of any other shape.
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(params, "(&s&sv)", &space, &key, &value);
  if (std::strcmp(space, appearance) == 0 && std::strcmp(key, "color-scheme") == 0) apply_scheme(value);
  g_variant_unref(value);
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer) {
  // Kept for the life of the process, with the subscription on it.
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  // Without a session bus the program keeps GTK's own choice.
  if (!bus) return;
  // Subscribed before the read, so that no change falls between the two.
  g_dbus_connection_signal_subscribe(bus, portal_name, settings_interface, "SettingChanged", portal_path, appearance,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, portal_name, portal_path, settings_interface, "Read",
                         g_variant_new("(ss)", appearance, "color-scheme"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_read, nullptr);
}

}  // namespace

void follow_desktop_colour_scheme() {
  static bool following = false;
  // A second call returns here and never subscribes or reads twice.
  if (following) return;
  following = true;
  const char* theme = g_getenv("GTK_THEME");
  // An explicit dark theme wins: prefer-dark is set and the portal is neither read nor followed.
  if (theme && g_str_has_suffix(theme, ":dark")) {
    prefer_dark(true);
    return;
  }
  // Read before any portal answer can change the setting, so gtk_own_choice holds GTK's starting
  // value.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &gtk_own_choice, nullptr);
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, nullptr);
}

}  // namespace qb::platform
