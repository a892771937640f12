// A notification server for tests: owns org.freedesktop.Notifications on a
// session bus connection of its own and keeps every Notify call it receives.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qb::test_support {

// The interface that GDBus dispatches against. The format string in on_call reads Notify's
// arguments in exactly this order (app name, replaces id, icon, summary, body, actions, hints,
// timeout), and Notify answers with one uint32 id.
inline constexpr const char* server_xml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// One Notify call's arguments as received; on_call fills one and appends it to
// TestServer::received.
struct Received {
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon, summary, body;
  std::vector<std::string> actions;
  // Each value is a reference taken by g_variant_iter_next and dropped only in ~TestServer, so a
  // Received copied out of received holds borrowed pointers.
  std::map<std::string, GVariant*> hints;  // owned
  std::int32_t expire_timeout = 0;
};

// A notification server on a connection of its own.
class TestServer {
 public:
  // error_text is empty once the server owns the name.
  explicit TestServer(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
    GError* error = nullptr;
    // A connection of its own, built from the session bus address rather than a shared bus object;
    // the bus flag makes it register with the bus before use.
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
      fail("no session bus", error);
      return;
    }
    connection_ =
        g_dbus_connection_new_for_address_sync(address,
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    g_free(address);
    if (!connection_) {
      fail("cannot connect", error);
      return;
    }
    // Keeps a lost bus from terminating the whole test process.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    info_ = g_dbus_node_info_new_for_xml(server_xml, nullptr);
    // Only method calls are handled; property get and set are null.
    static const GDBusInterfaceVTable vtable = {&TestServer::on_call, nullptr, nullptr, {}};
    // `this` is the user data passed to on_call, so the server must stay at this address while
    // registered.
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                      info_->interfaces[0], &vtable, this, nullptr, &error);
    if (!registration_) {
      fail("cannot register the object", error);
      return;
    }
    // Flag 4 asks the bus not to queue us behind an existing owner; the call waits at most 2000
    // ms.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (!reply) {
      fail("RequestName failed", error);
      return;
    }
    std::uint32_t outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    // A reply of 1 means this connection became the primary owner; any other reply leaves an error
    // text, so error_text is empty only on full success.
    error_text = outcome == 1 ? "" : "org.freedesktop.Notifications has another owner";
  }

  // Drops the hint references first, then unregisters the object before closing. connection_ is
  // null and registration_ is 0 when the constructor stopped early.
  ~TestServer() {
    for (auto& r : received)
      for (auto& [name, value] : r.hints) g_variant_unref(value);
    if (connection_) {
      if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (info_) g_dbus_node_info_unref(info_);
  }

  // Every early return in the constructor overwrites this through fail.
  std::string error_text = "not started";
  // A deque keeps earlier elements in place on push_back, so references given to on_notify stay
  // valid.
  std::deque<Received> received;
  int capability_queries = 0;
  // Called inside on_call before the reply is sent, so it runs before the caller learns the id.
  std::function<void(const Received&)> on_notify;  // runs for each Notify call

 private:
  // Takes ownership of error and frees it; a null error gives "what: ".
  void fail(const char* what, GError* error) {
    error_text = std::string(what) + ": " + (error ? error->message : "");
    if (error) g_error_free(error);
  }

  // GDBus dispatches calls through the main context that was thread-default at registration, so
  // that context must be iterated for any call to arrive.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<TestServer*>(data);
    std::string name = method;
    if (name == "GetCapabilities") {
      ++self->capability_queries;
      // The pointers borrow capabilities_'s strings; the strv variant copies them before the call
      // returns.
      std::vector<const char*> list;
      for (auto& c : self->capabilities_) list.push_back(c.c_str());
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@as)", g_variant_new_strv(list.data(), static_cast<gssize>(list.size()))));
    } else if (name == "Notify") {
      Received r;
      const char *app, *icon, *summary, *body;
      GVariantIter *actions, *hints;
      // The &s strings borrow from parameters, so they are copied into r right away; the two
      // iterators are freed below.
      g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &r.replaces_id, &icon, &summary, &body, &actions, &hints,
                    &r.expire_timeout);
      r.app_name = app;
      r.app_icon = icon;
      r.summary = summary;
      r.body = body;
      const char* action;
      while (g_variant_iter_loop(actions, "&s", &action)) r.actions.emplace_back(action);
      const char* key;
      GVariant* value;
      while (g_variant_iter_next(hints, "{&sv}", &key, &value)) r.hints[key] = value;
      g_variant_iter_free(actions);
      g_variant_iter_free(hints);
      // A nonzero replaces_id is echoed back; otherwise ids count up from next_id_, so the first
      // new notification gets 101.
      std::uint32_t id = r.replaces_id ? r.replaces_id : ++self->next_id_;
      self->received.push_back(std::move(r));
      if (self->on_notify) self->on_notify(self->received.back());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "qb", "1", "1.2"));
    } else {
      // CloseNotification and any other method get an empty reply; nothing is removed from
      // received.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::vector<std::string> capabilities_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  std::uint32_t next_id_ = 100;
};

}  // namespace qb::test_support
