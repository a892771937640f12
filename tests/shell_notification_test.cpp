// Notifications: grouping by room, the silent hint, markup escaping, and a
// real round trip to a notification server on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/services/notification.h"

namespace qb {
namespace {

// Counting answers lets tests tell "not answered yet" apart from an answer, and catch an answer
// given twice.
struct Result {
  int answers = 0;
  bool ok = false;
  std::string error;
};

// Both callbacks capture result by reference, so result must outlive the responder.
Responder recording(Result& result) {
  return Responder{[&result](nlohmann::json) {
                     ++result.answers;
                     result.ok = true;
                   },
                   [&result](std::string e) {
                     ++result.answers;
                     result.error = std::move(e);
                   }};
}

// &, <, >, " and ' become entities; any other text, including non-ASCII, passes through unchanged.
TEST(NotificationMarkup, EscapesTheFiveMarkupCharacters) {
  EXPECT_EQ(escape_notification_markup(R"(<b>Tom & "Jerry"</b> it's)"),
            "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; it&#39;s");
  EXPECT_EQ(escape_notification_markup("하늘별: 안녕 😀"), "하늘별: 안녕 😀");
}

// A sender that holds every call until the test answers it.
struct FakeServer {
  struct Sent {
    platform::DesktopNotification notification;
    platform::NotifyDone done;
  };
  std::vector<Sent> sent;
  // The sender records each notification with its completion, and the test completes a call later
  // by invoking done(id, error).
  NotificationService::Sender sender() {
    return [this](const platform::DesktopNotification& n, platform::NotifyDone done) {
      sent.push_back({n, std::move(done)});
    };
  }
};

// The first notify shows that the body is escaped, the app name comes from the constructor, and
// sound stays on without silent. Answering with id 41 completes it, and the room's next
// notification then replaces 41.
TEST(NotificationService, ARoomsLaterNotificationReplacesItsEarlierOne) {
  FakeServer server;
  NotificationService service("소르바네홀드 채팅", server.sender());
  Result first, second, other;
  service.handle("notify", {{"title", "전체 채팅"}, {"body", "a < b"}, {"group", "17"}}, nullptr, recording(first));
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(server.sent[0].notification.replaces_id, 0u);
  EXPECT_EQ(server.sent[0].notification.body, "a &lt; b");
  EXPECT_EQ(server.sent[0].notification.app_name, "소르바네홀드 채팅");
  EXPECT_FALSE(server.sent[0].notification.suppress_sound);
  server.sent[0].done(41, "");
  EXPECT_TRUE(first.ok);

  service.handle("notify", {{"title", "전체 채팅"}, {"body", "2"}, {"group", "17"}, {"silent", true}}, nullptr,
                 recording(second));
  service.handle("notify", {{"title", "바람개비"}, {"body", "3"}, {"group", "99"}}, nullptr, recording(other));
  ASSERT_EQ(server.sent.size(), 3u);
  EXPECT_EQ(server.sent[1].notification.replaces_id, 41u);
  EXPECT_TRUE(server.sent[1].notification.suppress_sound);
  EXPECT_EQ(server.sent[2].notification.replaces_id, 0u);  // another room stands alone
}

// Three notifications of room 5 arrive before any answer. b is answered at once because c
// overtakes it. After the first is answered with 8, c goes out replacing 8. Each caller is
// answered exactly once.
TEST(NotificationService, NotificationsOfOneRoomInQuickSuccessionStillReplaceEachOther) {
  FakeServer server;
  NotificationService service("app", server.sender());
  Result a, b, c;
  service.handle("notify", {{"title", "t"}, {"body", "a"}, {"group", "5"}}, nullptr, recording(a));
  service.handle("notify", {{"title", "t"}, {"body", "b"}, {"group", "5"}}, nullptr, recording(b));
  service.handle("notify", {{"title", "t"}, {"body", "c"}, {"group", "5"}}, nullptr, recording(c));
  // Only the first is on its way; "b" is overtaken by "c" before it is shown.
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(b.answers, 1);
  server.sent[0].done(8, "");
  ASSERT_EQ(server.sent.size(), 2u);
  EXPECT_EQ(server.sent[1].notification.body, "c");
  EXPECT_EQ(server.sent[1].notification.replaces_id, 8u);
  server.sent[1].done(8, "");
  EXPECT_EQ(a.answers + b.answers + c.answers, 3);
}

// Missing or non-string arguments fail without any call to the server.
TEST(NotificationService, FailuresAndBadArgumentsAreErrors) {
  FakeServer server;
  NotificationService service("app", server.sender());
  Result no_title, bad_body, failed, ungrouped;
  service.handle("notify", {{"body", "x"}}, nullptr, recording(no_title));
  service.handle("notify", {{"title", "t"}, {"body", 5}}, nullptr, recording(bad_body));
  EXPECT_FALSE(no_title.ok);
  EXPECT_FALSE(bad_body.ok);
  EXPECT_TRUE(server.sent.empty());

  service.handle("notify", {{"title", "t"}, {"group", "1"}}, nullptr, recording(failed));
  // A missing id with an error text becomes an error answer carrying that text unchanged.
  server.sent[0].done(std::nullopt, "The name org.freedesktop.Notifications was not provided");
  EXPECT_EQ(failed.error, "The name org.freedesktop.Notifications was not provided");
  service.handle("notify", {{"title", "t"}}, nullptr, recording(ungrouped));
  // Without a group nothing is replaced, and a missing body is sent as an empty string.
  EXPECT_EQ(server.sent.back().notification.replaces_id, 0u);
  EXPECT_EQ(server.sent.back().notification.body, "");

  Result granted, asked;
  service.handle("is_permission_granted", nlohmann::json::object(), nullptr, recording(granted));
  service.handle("request_permission", nlohmann::json::object(), nullptr, recording(asked));
  EXPECT_TRUE(granted.ok && asked.ok);
}

// --- a real server on a private bus --------------------------------------------

const char server_xml[] = R"XML(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method></interface></node>)XML";

struct Received {
  std::string app, summary, body;
  guint32 replaces = 0;
  bool suppress_sound = false;
};

// The fixture starts a dbus-daemon, reads its address and then its pid from the two printed lines,
// and points DBUS_SESSION_BUS_ADDRESS at it for this process. TearDown stops the daemon by pid.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(daemon, nullptr);
    char address[512] = {}, pid[64] = {};
    ASSERT_NE(fgets(address, sizeof address, daemon), nullptr);
    ASSERT_NE(fgets(pid, sizeof pid, daemon), nullptr);
    pclose(daemon);
    address_ = address;
    // This strips the trailing newline that fgets kept.
    address_.erase(address_.find_last_not_of("\n") + 1);
    daemon_pid_ = std::atoi(pid);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    if (daemon_pid_ > 0) kill(daemon_pid_, SIGTERM);
  }

  // Owns org.freedesktop.Notifications on its own connection and records calls.
  void start_server() {
    // start_server opens its own connection as a client of the message bus, separate from the one
    // the service will use, so its calls travel over the bus.
    GError* error = nullptr;
    server_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(server_, nullptr) << (error ? error->message : "");
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(server_xml, nullptr);
    // The handler unpacks Notify's eight arguments. &s borrows strings from params, while the
    // actions iterator and the hints variant are owned and released below. It records what arrived
    // and replies with an id.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* test = static_cast<PrivateBus*>(self);
          const char *app, *icon, *summary, *body;
          guint32 replaces;
          GVariantIter* actions;
          GVariant* hints;
          gint32 timeout;
          g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                        &timeout);
          Received r{app, summary, body, replaces, false};
          gboolean suppress = FALSE;
          if (g_variant_lookup(hints, "suppress-sound", "b", &suppress)) r.suppress_sound = suppress;
          test->received_.push_back(r);
          g_variant_iter_free(actions);
          g_variant_unref(hints);
          // Ids grow from 1 here, so the second notification of a room must carry replaces 1.
          guint32 id = replaces ? replaces : ++test->next_id_;
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(server_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(info);
    // Owning org.freedesktop.Notifications on the bus makes the service's calls reach the object
    // registered above.
    GVariant* owned = g_dbus_connection_call_sync(
        server_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
        &error);
    ASSERT_NE(owned, nullptr) << (error ? error->message : "");
    g_variant_unref(owned);
  }

  template <typename Done>
  void run_until(Done done) {
    // This runs at most 500 rounds, each one non-blocking turn of the default main context plus a
    // 2 ms sleep, about a second in all. It stops as soon as done() holds.
    for (int i = 0; i < 500 && !done(); ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
  }

  std::string address_;
  int daemon_pid_ = -1;
  GDBusConnection* server_ = nullptr;
  std::vector<Received> received_;
  guint32 next_id_ = 0;
};

// This is a full round trip over the bus. The first notification arrives escaped and silent. The
// second arrives with the id the server returned for the first.
TEST_F(PrivateBus, TheServerReceivesGroupedSilentEscapedNotifications) {
  start_server();
  NotificationService service("소르바네홀드 채팅", platform::send_desktop_notification);
  Result first, second;
  service.handle("notify", {{"title", "주말 등산"}, {"body", "\"산\" & <바다>"}, {"group", "3"}, {"silent", true}},
                 nullptr, recording(first));
  run_until([&] { return first.answers > 0; });
  ASSERT_TRUE(first.ok) << first.error;
  service.handle("notify", {{"title", "주말 등산"}, {"body", "두 번째 \xef\xbf\xbd"}, {"group", "3"}}, nullptr,
                 recording(second));
  run_until([&] { return second.answers > 0; });
  ASSERT_TRUE(second.ok) << second.error;

  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].app, "소르바네홀드 채팅");
  EXPECT_EQ(received_[0].summary, "주말 등산");
  EXPECT_EQ(received_[0].body, "&quot;산&quot; &amp; &lt;바다&gt;");
  EXPECT_TRUE(received_[0].suppress_sound);
  EXPECT_EQ(received_[0].replaces, 0u);
  EXPECT_EQ(received_[1].replaces, 1u);  // the id the server gave the first
  EXPECT_FALSE(received_[1].suppress_sound);
  g_object_unref(server_);
}

// start_server is not called, so no one owns the notifications name, and the service must still
// answer once, with an error.
TEST_F(PrivateBus, NoServerIsAnErrorAnswer) {
  NotificationService service("app", platform::send_desktop_notification);
  Result result;
  service.handle("notify", {{"title", "t"}}, nullptr, recording(result));
  run_until([&] { return result.answers > 0; });
  EXPECT_EQ(result.answers, 1);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace qb
