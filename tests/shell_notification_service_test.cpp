// The notification commands against a fake server whose answers the test
// releases one by one.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "recorded_answer.h"
#include "shell/services/desktop_notification_service.h"
#include "shell/services/notification_text.h"

namespace qb {
namespace {

// show only queues the call, so the test decides when and how each answer arrives. sent keeps
// every notification in order, while pending holds only the unanswered ones.
class FakeServer : public NotificationServer {
 public:
  struct Shown {
    ServerNotification notification;
    std::function<void(ShownNotification)> done;
  };
  std::deque<Shown> pending;
  std::vector<ServerNotification> sent;
  bool available = true;
  // Ids are pre-incremented, so the first new id handed out is 41, then 42, and so on.
  std::uint32_t next_id = 40;

  void show(const ServerNotification& n, std::function<void(ShownNotification)> done) override {
    sent.push_back(n);
    pending.push_back({n, std::move(done)});
  }
  void is_available(std::function<void(bool)> done) override { done(available); }

  // The server answers the oldest call: a new id, or the replaced one.
  void answer_next(const std::string& error = {}) {
    ASSERT_FALSE(pending.empty());
    Shown call = std::move(pending.front());
    pending.pop_front();
    // A failed answer carries id 0 along with the error text.
    if (!error.empty()) return call.done({0, error});
    // A replacing call gets back the id it replaced; for example replaces_id 41 yields 41, and
    // otherwise next_id grows by one.
    std::uint32_t id = call.notification.replaces_id ? call.notification.replaces_id : ++next_id;
    call.done({id, {}});
  }
  void answer_all() {
    while (!pending.empty()) answer_next();
  }
};

using Result = testing::RecordedAnswer;

// Keeps each answer at a stable address, since answers arrive later.
struct Calls {
  // A deque never moves its elements on emplace_back, so references returned by earlier calls stay
  // valid after later calls are added.
  std::deque<Result> results;
  Result& call(ShellService& service, const std::string& command, const nlohmann::json& args) {
    Result& r = results.emplace_back();
    service.handle(command, args, nullptr, testing::recorder(r));
    return r;
  }
};

struct DesktopNotificationServiceTest : ::testing::Test {
  // This is a borrowed pointer to the fake, taken before ownership moves into the service; it is
  // valid while service lives.
  FakeServer* server = nullptr;
  std::unique_ptr<DesktopNotificationService> service;
  Calls calls;

  void SetUp() override {
    auto fake = std::make_unique<FakeServer>();
    server = fake.get();
    service = std::make_unique<DesktopNotificationService>(std::move(fake));
  }
  Result& notify(const nlohmann::json& args) { return calls.call(*service, "notify", args); }
};

// A group's first notification replaces nothing. Once answered, the group's id is read back and
// expected in later notifications of that group only.
TEST_F(DesktopNotificationServiceTest, GroupReplacesItsOwnLastNotificationOnly) {
  Result& first = notify({{"title", "방 A"}, {"body", "안녕"}, {"silent", false}, {"group", "212950"}});
  EXPECT_FALSE(first.answered);  // answered once the server has it
  server->answer_next();
  EXPECT_TRUE(first.ok);
  EXPECT_TRUE(first.value.is_null());
  ASSERT_EQ(server->sent.size(), 1u);
  EXPECT_EQ(server->sent[0].replaces_id, 0u);
  std::uint32_t a_id = *service->group_notification_id("212950");

  notify({{"title", "방 B"}, {"body", "x"}, {"group", "5381"}});
  notify({{"title", "방 A"}, {"body", "새 메시지 2건"}, {"group", "212950"}});
  notify({{"title", "그룹 없음"}, {"body", "y"}});
  server->answer_all();
  ASSERT_EQ(server->sent.size(), 4u);
  EXPECT_EQ(server->sent[1].replaces_id, 0u);    // another group starts afresh
  EXPECT_EQ(server->sent[2].replaces_id, a_id);  // same group: replaces
  EXPECT_EQ(server->sent[3].replaces_id, 0u);    // no group: never replaces
  EXPECT_NE(*service->group_notification_id("5381"), a_id);

  // A number names the same group as its text.
  notify({{"title", "방 A"}, {"body", "새 메시지 3건"}, {"group", 212950}});
  server->answer_all();
  EXPECT_EQ(server->sent[4].replaces_id, a_id);
}

// Three notifications of one group are sent before any answer. The second is answered at once as
// overtaken and never shown. The third waits until the first's id arrives and then goes out
// replacing it.
TEST_F(DesktopNotificationServiceTest, LaterNotificationOfAGroupWaitsForTheIdOfTheOneInFlight) {
  Result& first = notify({{"title", "t"}, {"body", "1"}, {"group", "g"}});
  Result& second = notify({{"title", "t"}, {"body", "2"}, {"group", "g"}});
  Result& third = notify({{"title", "t"}, {"body", "3"}, {"group", "g"}});
  // Only the first went out; the third took the second's place.
  ASSERT_EQ(server->sent.size(), 1u);
  EXPECT_TRUE(second.ok);
  EXPECT_FALSE(third.answered);

  server->answer_next();
  EXPECT_TRUE(first.ok);
  ASSERT_EQ(server->sent.size(), 2u);
  EXPECT_EQ(server->sent[1].body, "3");
  EXPECT_EQ(server->sent[1].replaces_id, *service->group_notification_id("g"));
  server->answer_next();
  EXPECT_TRUE(third.ok);
  EXPECT_TRUE(server->pending.empty());
}

// The server's error text reaches the caller unchanged. The notification waiting behind the failed
// one then goes out as new, since no id came back, and its own answer gives the group an id.
TEST_F(DesktopNotificationServiceTest, ServerFailureIsReportedAndTheGroupCarriesOn) {
  Result& failed = notify({{"title", "t"}, {"body", "1"}, {"group", "g"}});
  Result& waiting = notify({{"title", "t"}, {"body", "2"}, {"group", "g"}});
  server->answer_next("notification server: Notify: timed out");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "notification server: Notify: timed out");
  ASSERT_EQ(server->sent.size(), 2u);  // the waiting one still goes
  EXPECT_EQ(server->sent[1].replaces_id, 0u);
  server->answer_next();
  EXPECT_TRUE(waiting.ok);
  EXPECT_TRUE(service->group_notification_id("g").has_value());
}

// The title is 7 bytes: two Hangul characters and a control byte. The control byte must turn into
// U+FFFD. The 5000-character body is cut to notification_body_max_chars - 1 characters plus an
// ellipsis.
TEST_F(DesktopNotificationServiceTest, TextsAreCleanedAndSilentIsPassedOn) {
  notify({{"title", std::string("제목\x01", 7)}, {"body", std::string(5000, 'x')}, {"silent", true}, {"group", "g"}});
  notify({{"title", "t"}});
  server->answer_all();
  ASSERT_EQ(server->sent.size(), 2u);
  EXPECT_EQ(server->sent[0].title, "제목\xEF\xBF\xBD");
  EXPECT_EQ(server->sent[0].body.size(), notification_body_max_chars - 1 + std::string("…").size());
  EXPECT_TRUE(server->sent[0].silent);
  // A missing body becomes empty, and a missing silent means not silent.
  EXPECT_EQ(server->sent[1].body, "");
  EXPECT_FALSE(server->sent[1].silent);
}

// Each case must be answered at once with an error, and the server must see none of them. The
// cases are: no title, a non-string title, a non-string body, a non-boolean silent, and an array
// group; a numeric group is accepted in the grouping test.
TEST_F(DesktopNotificationServiceTest, RefusesMalformedArgumentsWithoutShowing) {
  const nlohmann::json bad[] = {
      nlohmann::json::object(),
      {{"title", 5}},
      {{"title", "t"}, {"body", 7}},
      {{"title", "t"}, {"silent", "yes"}},
      {{"title", "t"}, {"group", nlohmann::json::array({1})}},
  };
  for (const auto& args : bad) {
    Result& r = notify(args);
    EXPECT_TRUE(r.answered && !r.ok) << args;
    EXPECT_FALSE(r.error.empty()) << args;
  }
  EXPECT_TRUE(server->sent.empty());
}

// Both permission commands follow is_available: true gives true and "granted", false gives false
// and "denied".
TEST_F(DesktopNotificationServiceTest, PermissionFollowsWhetherTheServerAnswers) {
  struct Case {
    bool available;
    nlohmann::json granted;
    nlohmann::json requested;
  };
  for (const Case& c : {Case{true, true, "granted"}, Case{false, false, "denied"}}) {
    server->available = c.available;
    EXPECT_EQ(calls.call(*service, "is_permission_granted", nlohmann::json::object()).value, c.granted);
    EXPECT_EQ(calls.call(*service, "request_permission", nlohmann::json::object()).value, c.requested);
  }
}

// Each unsupported command fails with its plugin-prefixed name in the error.
TEST_F(DesktopNotificationServiceTest, OtherGrantedCommandsAreNotSupported) {
  for (const char* command : {"show", "cancel", "get_active", "check_permissions", "register_listener"}) {
    Result& r = calls.call(*service, command, nlohmann::json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, std::string("plugin:notification|") + command + " is not supported here");
  }
}

// The loop makes max_groups + 1 groups and answers each before the next, so all of them are idle.
// Only the oldest, room-0, must be forgotten.
TEST_F(DesktopNotificationServiceTest, ForgetsTheOldestIdleGroupBeyondTheLimit) {
  for (std::size_t i = 0; i <= DesktopNotificationService::max_groups; ++i) {
    notify({{"title", "t"}, {"group", "room-" + std::to_string(i)}});
    server->answer_all();
  }
  EXPECT_FALSE(service->group_notification_id("room-0").has_value());
  EXPECT_TRUE(service->group_notification_id("room-1").has_value());
  EXPECT_TRUE(
      service->group_notification_id("room-" + std::to_string(DesktopNotificationService::max_groups)).has_value());
}

// The server keeps the callback outside the service. Calling it after the service is destroyed
// must not reach the caller's responder.
TEST(DesktopNotificationServiceLifetime, AnswerAfterTheServiceIsGoneIsDropped) {
  std::function<void(ShownNotification)> late;
  struct HoldingServer : NotificationServer {
    std::function<void(ShownNotification)>* slot;
    void show(const ServerNotification&, std::function<void(ShownNotification)> done) override {
      *slot = std::move(done);
    }
    void is_available(std::function<void(bool)> done) override { done(true); }
  };
  auto holding = std::make_unique<HoldingServer>();
  holding->slot = &late;
  bool answered = false;
  {
    DesktopNotificationService service(std::move(holding));
    service.handle("notify", {{"title", "t"}, {"group", "g"}}, nullptr,
                   Responder([&](const CommandAnswer&) { answered = true; }));
  }
  ASSERT_TRUE(late);
  late({7, {}});
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace qb
