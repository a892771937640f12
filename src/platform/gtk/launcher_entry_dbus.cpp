// com.canonical.Unity.LauncherEntry: a signal on the session bus that docks
// (Plank, Dash to Dock, the KDE task manager) read for the entry's badge.
#include <gio/gio.h>

#include "platform/launcher_entry.h"

namespace qb::platform {

std::string publish_launcher_count(const std::string& desktop_id, std::int64_t count) {
  GError* error = nullptr;
  // Held for the life of the process: the last reference going would drop
  // the signal before it is sent.
  static GDBusConnection* bus = nullptr;
  if (!bus) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error->message;
    g_error_free(error);
    return text;
  }
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count > 0 ? count : 0));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  std::string uri = "application://" + desktop_id;
  std::string path = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(uri.c_str()));
  gboolean sent = g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry",
                                                "Update", g_variant_new("(sa{sv})", uri.c_str(), &props), &error);
  if (sent) return {};
  std::string text = error->message;
  g_error_free(error);
  return text;
}

}  // namespace qb::platform
