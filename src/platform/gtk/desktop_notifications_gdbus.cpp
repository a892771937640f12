/*
 * Sends one desktop notification through the freedesktop Notifications service and reports the
 * outcome to a callback. send_desktop_notification packs the notification and its callback into a
 * heap Call and asks for the session bus. on_bus builds and sends Notify asynchronously, and
 * on_reply reports the server's id or an error message. Every path calls done exactly once and
 * then deletes the Call.
 */
#include <gio/gio.h>

#include "platform/desktop_notifications.h"

namespace qb::platform {
namespace {

struct Call {
  DesktopNotification notification;
  NotifyDone done;
};

// Texts on the bus must be valid UTF-8.
std::string valid_utf8(const std::string& text) {
  // Invalid byte sequences are replaced, so bad input cannot make the Notify arguments fail to
  // marshal.
  char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

void on_reply(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Call*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // An empty message together with an id signals success.
    call->done(id, "");
  } else {
    // Without a GError the fallback text still gives done a message to report.
    call->done(std::nullopt, error ? error->message : "the notification server did not answer");
    if (error) g_error_free(error);
  }
  delete call;
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Call*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    call->done(std::nullopt, error ? error->message : "no session bus");
    if (error) g_error_free(error);
    delete call;
    return;
  }
  const DesktopNotification& n = call->notification;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (n.suppress_sound) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  // The empty string is the icon, nullptr an empty action list and -1 the server's default expiry.
  // replaces_id passes through unchanged.
  GVariant* args = g_variant_new("(susssasa{sv}i)", valid_utf8(n.app_name).c_str(), n.replaces_id, "",
                                 valid_utf8(n.summary).c_str(), valid_utf8(n.body).c_str(), nullptr, &hints, -1);
  // call is handed on as user data, so on_reply now owns it. The reply waits at most 10000 ms.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_reply, call);
  // Drops the reference g_bus_get_finish returned once the call has been sent.
  g_object_unref(bus);
}

}  // namespace

void send_desktop_notification(const DesktopNotification& notification, NotifyDone done) {
  // g_bus_get hands back the one shared session connection once it exists.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Call{notification, std::move(done)});
}

}  // namespace qb::platform
