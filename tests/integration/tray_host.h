// A StatusNotifierWatcher of the test's own, on its own connection and its
// own thread, as a panel's tray runs in a process of its own.
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

#include "bus_thread.h"

namespace qb::test_support {

class FakeWatcher {
 public:
  // The lambdas hand thread_ this watcher's start and stop; start receives the connection, which
  // may be null.
  FakeWatcher() : thread_([this](GDBusConnection* bus) { start(bus); }, [this] { stop(); }) {}

  // False until start has owned the name, and stays false when there is no bus.
  bool owns_name() const { return owns_name_; }

  // The bus names that registered an item, in order.
  std::vector<std::string> items() {
    // on_method appends under this mutex; a copy is returned so no caller holds a reference into
    // items_.
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  void start(GDBusConnection* bus) {
    bus_ = bus;
    // Without a bus nothing is registered and stop has nothing to undo.
    if (!bus_) return;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(R"xml(<node>
      <interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
        <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
        <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
        <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
        <property name="ProtocolVersion" type="i" access="read"/>
      </interface></node>)xml",
                                                       nullptr);
    // Methods and property reads are served; there is no setter because every property is
    // read-only.
    static const GDBusInterfaceVTable vtable = {&FakeWatcher::on_method, &FakeWatcher::on_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    // The name is requested only after the object is registered, so a client that sees the name
    // already finds /StatusNotifierWatcher.
    owns_name_ = own_name(bus_, "org.kde.StatusNotifierWatcher");
  }

  void stop() {
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    // Only item registrations are recorded, duplicates included; RegisterStatusNotifierHost is
    // accepted and ignored.
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const char* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      std::lock_guard lock(self->mutex_);
      self->items_.emplace_back(service);
    }
    // Every method, recorded or not, gets an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                               gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    std::string property = name;
    // Fixed answers; any other name falls through to RegisteredStatusNotifierItems, the one
    // remaining property.
    if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (property == "ProtocolVersion") return g_variant_new_int32(0);
    // Read under the same lock on_method writes under.
    std::lock_guard lock(self->mutex_);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& item : self->items_) g_variant_builder_add(&list, "s", item.c_str());
    return g_variant_builder_end(&list);
  }

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  bool owns_name_ = false;
  std::mutex mutex_;
  std::vector<std::string> items_;
  BusThread thread_;  // last: it starts the watcher, whose state comes before it
};

}  // namespace qb::test_support
