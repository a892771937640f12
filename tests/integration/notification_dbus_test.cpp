// The notification service over a real session bus, against a notification
// server of the test's own on its own connection. Run through
// run-notification-tests, which gives the test a private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "shell/services/notification_service.h"

namespace qb {
namespace {

constexpr const char* server_xml = R"(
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

struct Received {
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon, summary, body;
  std::vector<std::string> actions;
  std::map<std::string, GVariant*> hints;  // owned
  std::int32_t expire_timeout = 0;
};

// A notification server on a connection of its own.
class TestServer {
 public:
  explicit TestServer(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_NE(address, nullptr) << (error ? error->message : "");
    if (!address) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    if (!connection_) return;
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    info_ = g_dbus_node_info_new_for_xml(server_xml, nullptr);
    static const GDBusInterfaceVTable vtable = {&TestServer::on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                      info_->interfaces[0], &vtable, this, nullptr, &error);
    EXPECT_NE(registration_, 0u);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    if (!reply) return;
    std::uint32_t outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    EXPECT_EQ(outcome, 1u) << "the name was not ours";
  }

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

  std::deque<Received> received;
  int capability_queries = 0;

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<TestServer*>(data);
    std::string name = method;
    if (name == "GetCapabilities") {
      ++self->capability_queries;
      std::vector<const char*> list;
      for (auto& c : self->capabilities_) list.push_back(c.c_str());
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@as)", g_variant_new_strv(list.data(), static_cast<gssize>(list.size()))));
    } else if (name == "Notify") {
      Received r;
      const char *app, *icon, *summary, *body;
      GVariantIter *actions, *hints;
      g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &r.replaces_id, &icon, &summary, &body, &actions,
                    &hints, &r.expire_timeout);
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
      std::uint32_t id = r.replaces_id ? r.replaces_id : ++self->next_id_;
      self->received.push_back(std::move(r));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "qb", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::vector<std::string> capabilities_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  std::uint32_t next_id_ = 100;
};

struct Answer {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// Runs the default main context until the answer arrives or time is up.
void wait_for(const Answer& answer, int ms = 5000) {
  gint64 deadline = g_get_monotonic_time() + gint64{ms} * 1000;
  while (!answer.answered && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

Answer call(NotificationService& service, const std::string& command, const nlohmann::json& args) {
  Answer answer;
  service.handle(command, args, nullptr,
                 Responder{[&](nlohmann::json v) {
                             answer.answered = answer.ok = true;
                             answer.value = std::move(v);
                           },
                           [&](std::string e) {
                             answer.answered = true;
                             answer.error = std::move(e);
                           }});
  wait_for(answer);
  EXPECT_TRUE(answer.answered) << command << " got no answer";
  return answer;
}

RgbaImage small_icon() {
  RgbaImage icon;
  icon.width = 2;
  icon.height = 2;
  icon.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
  return icon;
}

std::unique_ptr<NotificationService> make_service() {
  DesktopNotificationsOptions options;
  options.app_name = "소르바네홀드";
  options.app_icon = "kr.sorvanehold.desktopchat";
  options.desktop_entry = "kr.sorvanehold.desktopchat";
  options.icon_image = small_icon();
  return std::make_unique<NotificationService>(make_system_desktop_notifications(std::move(options)));
}

bool hint_bool(const Received& r, const std::string& name) {
  auto it = r.hints.find(name);
  return it != r.hints.end() && g_variant_is_of_type(it->second, G_VARIANT_TYPE_BOOLEAN) &&
         g_variant_get_boolean(it->second);
}

TEST(NotificationDbus, WithoutAServerNothingIsGrantedAndNotifyFails) {
  auto service = make_service();
  EXPECT_EQ(call(*service, "is_permission_granted", nlohmann::json::object()).value, false);
  EXPECT_EQ(call(*service, "request_permission", nlohmann::json::object()).value, "denied");
  Answer shown = call(*service, "notify", {{"title", "t"}, {"body", "b"}});
  EXPECT_FALSE(shown.ok);
  EXPECT_NE(shown.error.find("notification server"), std::string::npos) << shown.error;
}

TEST(NotificationDbus, MarkupServerGetsTheEscapedBodyAndAGroupReplacesItsNotification) {
  TestServer server({"body", "body-markup", "persistence"});
  auto service = make_service();
  EXPECT_EQ(call(*service, "is_permission_granted", nlohmann::json::object()).value, true);
  EXPECT_EQ(call(*service, "request_permission", nlohmann::json::object()).value, "granted");

  Answer first = call(*service, "notify",
                      {{"title", "개발팀 <공지>"},
                       {"body", "민수: <b>굵게</b> & \"인용\" 'x'"},
                       {"silent", false},
                       {"group", "212950"}});
  EXPECT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.value.is_null());
  Answer second = call(*service, "notify",
                       {{"title", "개발팀 <공지>"}, {"body", "새 메시지 2건"}, {"silent", true}, {"group", "212950"}});
  EXPECT_TRUE(second.ok) << second.error;
  Answer other = call(*service, "notify", {{"title", "지수"}, {"body", "안녕"}, {"silent", true}, {"group", "5381"}});
  EXPECT_TRUE(other.ok) << other.error;

  ASSERT_EQ(server.received.size(), 3u);
  const Received& a = server.received[0];
  EXPECT_EQ(a.app_name, "소르바네홀드");
  EXPECT_EQ(a.app_icon, "kr.sorvanehold.desktopchat");
  EXPECT_EQ(a.summary, "개발팀 <공지>");  // the summary is plain text everywhere
  EXPECT_EQ(a.body, "민수: &lt;b&gt;굵게&lt;/b&gt; &amp; &quot;인용&quot; &apos;x&apos;");
  EXPECT_EQ(a.replaces_id, 0u);
  EXPECT_EQ(a.expire_timeout, -1);
  EXPECT_TRUE(a.actions.empty());
  EXPECT_FALSE(hint_bool(a, "suppress-sound"));
  ASSERT_TRUE(a.hints.count("desktop-entry"));
  EXPECT_STREQ(g_variant_get_string(a.hints.at("desktop-entry"), nullptr), "kr.sorvanehold.desktopchat");
  ASSERT_TRUE(a.hints.count("image-data"));
  EXPECT_TRUE(g_variant_is_of_type(a.hints.at("image-data"), G_VARIANT_TYPE("(iiibiiay)")));

  const Received& b = server.received[1];
  EXPECT_EQ(b.replaces_id, 101u);  // the first one's id
  EXPECT_TRUE(hint_bool(b, "suppress-sound"));
  EXPECT_EQ(b.body, "새 메시지 2건");
  EXPECT_EQ(server.received[2].replaces_id, 0u);
}

TEST(NotificationDbus, PlainTextServerGetsTheBodyAsItIs) {
  TestServer server({"body"});
  auto service = make_service();
  Answer shown = call(*service, "notify", {{"title", "t"}, {"body", "<b>a & b</b>"}});
  EXPECT_TRUE(shown.ok) << shown.error;
  ASSERT_EQ(server.received.size(), 1u);
  EXPECT_EQ(server.received[0].body, "<b>a & b</b>");
}

TEST(NotificationDbus, BrokenTextStillReachesTheServer) {
  TestServer server({"body", "body-markup"});
  auto service = make_service();
  Answer shown = call(*service, "notify", {{"title", std::string("a\0b", 3)}, {"body", "x\xED\xA0\x80<"}});
  EXPECT_TRUE(shown.ok) << shown.error;
  ASSERT_EQ(server.received.size(), 1u);
  EXPECT_EQ(server.received[0].summary, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(server.received[0].body, "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&lt;");
}

}  // namespace
}  // namespace qb
