// A StatusNotifierWatcher of the test's own, on its own connection and its
// own thread, as a panel's tray runs in a process of its own.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::test_support {

class FakeWatcher {
 public:
  FakeWatcher() {
    std::mutex ready_mutex;
    std::unique_lock lock(ready_mutex);
    bool ready = false;
    std::condition_variable cv;
    thread_ = std::thread([&] {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
      loop_ = g_main_loop_new(context_, FALSE);
      start();
      {
        std::lock_guard done(ready_mutex);
        ready = true;
      }
      cv.notify_one();
      g_main_loop_run(loop_);
      if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
      if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
      }
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    cv.wait(lock, [&] { return ready; });
  }

  ~FakeWatcher() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }

  bool owns_name() const { return owns_name_; }

  // The bus names that registered an item, in order.
  std::vector<std::string> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  void start() {
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bus_ = g_dbus_connection_new_for_address_sync(address,
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
    g_free(address);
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
    static const GDBusInterfaceVTable vtable = {&FakeWatcher::on_method, &FakeWatcher::on_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    owns_name_ = answer == 1;
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const char* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      std::lock_guard lock(self->mutex_);
      self->items_.emplace_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                               gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    std::string property = name;
    if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (property == "ProtocolVersion") return g_variant_new_int32(0);
    std::lock_guard lock(self->mutex_);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& item : self->items_) g_variant_builder_add(&list, "s", item.c_str());
    return g_variant_builder_end(&list);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  bool owns_name_ = false;
  std::mutex mutex_;
  std::vector<std::string> items_;
};

}  // namespace qb::test_support
