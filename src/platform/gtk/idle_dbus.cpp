// The session's idle monitors on D-Bus. Both count milliseconds: GNOME's
// GetIdletime, and GetSessionIdleTime as KDE's screen locker answers it (the
// only desktop that does; its introspection calls the value seconds, but it
// hands over KIdleTime's milliseconds).
#include "idle_dbus.h"

#include <cstdint>
#include <string>

namespace qb::platform {
namespace {

// How long a monitor that did not answer in time is left alone.
constexpr gint64 slow_retry_us = gint64{5} * 60 * G_USEC_PER_SEC;

struct MonitorAddress {
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
  const char* reply_type;
};

// In the order they are asked.
constexpr MonitorAddress monitor_addresses[] = {
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
     "GetIdletime", "(t)"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetSessionIdleTime",
     "(u)"},
};

std::string name_owner(GDBusConnection* bus, const char* name, int timeout_ms) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
  if (!reply) return {};  // no owner (or no answer: the watch tells later)
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string text = owner;
  g_variant_unref(reply);
  return text;
}

}  // namespace

struct SessionIdleMonitors::Monitor {
  MonitorAddress address;
  guint watch = 0;
  std::string owner;          // the name's unique owner; empty while it has none
  std::string skipped_owner;  // the owner that refused or was too slow
  gint64 skip_until = 0;      // monotonic time; G_MAXINT64 for a refusal

  static void appeared(GDBusConnection*, const char*, const char* unique, gpointer data) {
    static_cast<Monitor*>(data)->owner = unique;
  }
  static void vanished(GDBusConnection*, const char*, gpointer data) { static_cast<Monitor*>(data)->owner.clear(); }
};

SessionIdleMonitors::SessionIdleMonitors(GDBusConnection* bus, int timeout_ms)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), timeout_ms_(timeout_ms) {
  for (const MonitorAddress& address : monitor_addresses) {
    auto monitor = std::make_unique<Monitor>();
    monitor->address = address;
    monitor->owner = name_owner(bus_, address.name, timeout_ms_);
    monitor->watch = g_bus_watch_name_on_connection(bus_, address.name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    &Monitor::appeared, &Monitor::vanished, monitor.get(), nullptr);
    monitors_.push_back(std::move(monitor));
  }
}

SessionIdleMonitors::~SessionIdleMonitors() {
  for (auto& monitor : monitors_) g_bus_unwatch_name(monitor->watch);
  g_object_unref(bus_);
}

std::optional<double> SessionIdleMonitors::seconds() {
  for (auto& monitor : monitors_) {
    if (monitor->owner.empty()) continue;
    gint64 now = g_get_monotonic_time();
    if (monitor->owner == monitor->skipped_owner && now < monitor->skip_until) continue;
    const MonitorAddress& at = monitor->address;
    GError* error = nullptr;
    // Sent to the owner itself, never starting a service.
    GVariant* reply = g_dbus_connection_call_sync(bus_, monitor->owner.c_str(), at.path, at.interface, at.method,
                                                  nullptr, G_VARIANT_TYPE(at.reply_type),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms_, nullptr, &error);
    if (reply) {
      GVariant* value = g_variant_get_child_value(reply, 0);
      std::uint64_t ms = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64) ? g_variant_get_uint64(value)
                                                                            : g_variant_get_uint32(value);
      g_variant_unref(value);
      g_variant_unref(reply);
      return static_cast<double>(ms) / 1000.0;
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
      monitor->owner.clear();  // gone since the watch last said; it tells when a new one comes
    } else {
      monitor->skipped_owner = monitor->owner;
      monitor->skip_until = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? now + slow_retry_us : G_MAXINT64;
    }
    g_error_free(error);
  }
  return std::nullopt;
}

}  // namespace qb::platform
