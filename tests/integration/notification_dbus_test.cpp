// The notification service over a real session bus, against a notification
// server of the test's own on its own connection. Run through
// run-notification-tests, which gives the test a private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "../recorded_answer.h"
#include "shell/services/desktop_notification_service.h"
#include "notification_test_server.h"

namespace qb {
namespace {

using test_support::Received;
using test_support::TestServer;

using Answer = testing::RecordedAnswer;

// Runs the default main context until the answer arrives or time is up.
void wait_for(const Answer& answer, int ms = 5000) {
  // The deadline is in microseconds: 5000 ms gives 5,000,000.
  gint64 deadline = g_get_monotonic_time() + gint64{ms} * 1000;
  while (!answer.answered && g_get_monotonic_time() < deadline) {
    // The iteration does not block. When nothing was ready, the loop sleeps 1 ms, so it neither
    // spins nor oversleeps the deadline.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

Answer call(DesktopNotificationService& service, const std::string& command, const nlohmann::json& args) {
  Answer answer;
  // No sender is passed. testing::recorder fills answer whenever the service responds, which may
  // be after handle returns.
  service.handle(command, args, nullptr, testing::recorder(answer));
  wait_for(answer);
  EXPECT_TRUE(answer.answered) << command << " got no answer";
  return answer;
}

RgbaImage small_icon() {
  RgbaImage icon;
  icon.width = 2;
  icon.height = 2;
  // A 2 by 2 image takes 2 × 2 × 4 = 16 bytes.
  icon.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
  return icon;
}

std::unique_ptr<DesktopNotificationService> make_service() {
  // These options reappear in the tests as the app name, the app icon, and the desktop-entry and
  // image-data hints.
  NotificationServerOptions options;
  options.app_name = "소르바네홀드";
  options.app_icon = "kr.sorvanehold.desktopchat";
  options.desktop_entry = "kr.sorvanehold.desktopchat";
  options.icon_image = small_icon();
  return std::make_unique<DesktopNotificationService>(make_session_notification_server(std::move(options)));
}

// Only on the wrapper's private bus: never on a desktop's own server.
class NotificationDbus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("QB_NOTIFICATION_PRIVATE_BUS")) GTEST_SKIP() << "run through run-notification-tests";
  }
};

// A hint that is missing, not boolean, or false all read as false.
bool hint_bool(const Received& r, const std::string& name) {
  auto it = r.hints.find(name);
  return it != r.hints.end() && g_variant_is_of_type(it->second, G_VARIANT_TYPE_BOOLEAN) &&
         g_variant_get_boolean(it->second);
}

TEST_F(NotificationDbus, WithoutAServerNothingIsGrantedAndNotifyFails) {
  auto service = make_service();
  // With no server owning the name, permission reads as false and a request is answered "denied".
  EXPECT_EQ(call(*service, "is_permission_granted", nlohmann::json::object()).value, false);
  EXPECT_EQ(call(*service, "request_permission", nlohmann::json::object()).value, "denied");
  Answer shown = call(*service, "notify", {{"title", "t"}, {"body", "b"}});
  EXPECT_FALSE(shown.ok);
  EXPECT_NE(shown.error.find("notification server"), std::string::npos) << shown.error;
}

TEST_F(NotificationDbus, MarkupServerGetsTheEscapedBodyAndAGroupReplacesItsNotification) {
  // The capabilities include body-markup, so the service must escape the body.
  TestServer server({"body", "body-markup", "persistence"});
  ASSERT_EQ(server.error_text, "");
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
  // Each of < > & " ' is escaped, so "<b>" arrives as "&lt;b&gt;".
  EXPECT_EQ(a.body, "민수: &lt;b&gt;굵게&lt;/b&gt; &amp; &quot;인용&quot; &apos;x&apos;");
  EXPECT_EQ(a.replaces_id, 0u);
  // A timeout of -1 leaves expiry to the server.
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
  // A different group replaces nothing.
  EXPECT_EQ(server.received[2].replaces_id, 0u);
}

TEST_F(NotificationDbus, PlainTextServerGetsTheBodyAsItIs) {
  // Without body-markup the body goes out unescaped.
  TestServer server({"body"});
  ASSERT_EQ(server.error_text, "");
  auto service = make_service();
  Answer shown = call(*service, "notify", {{"title", "t"}, {"body", "<b>a & b</b>"}});
  EXPECT_TRUE(shown.ok) << shown.error;
  ASSERT_EQ(server.received.size(), 1u);
  EXPECT_EQ(server.received[0].body, "<b>a & b</b>");
}

TEST_F(NotificationDbus, BrokenTextStillReachesTheServer) {
  TestServer server({"body", "body-markup"});
  ASSERT_EQ(server.error_text, "");
  auto service = make_service();
  // The title holds an embedded zero byte and the body an invalid byte sequence. The summary's
  // zero becomes the three-byte sequence in the expectation, and the body's bad bytes come out as
  // three copies of that sequence. The trailing < is still escaped, because this server takes
  // markup.
  Answer shown = call(*service, "notify", {{"title", std::string("a\0b", 3)}, {"body", "x\xED\xA0\x80<"}});
  EXPECT_TRUE(shown.ok) << shown.error;
  ASSERT_EQ(server.received.size(), 1u);
  EXPECT_EQ(server.received[0].summary,
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(server.received[0].body, "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&lt;");
}

}  // namespace
}  // namespace qb
