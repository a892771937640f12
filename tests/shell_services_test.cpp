// The small shell services: events, the window, start-up links and the opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorded_answer.h"
#include "fake_window.h"
#include "shell/definition/capabilities.h"
#include "shell/services/deep_link.h"
#include "shell/services/event.h"
#include "shell/services/opener.h"
#include "shell/services/window.h"

namespace qb {
namespace {

using Result = testing::RecordedAnswer;

// Runs one command and collects its answer through the recorder. The scope defaults to null, which
// the opener test relies on to show that a missing scope is refused.
Result call(ShellService& service, const std::string& command, const nlohmann::json& args,
            const UrlScope* scope = nullptr) {
  Result result;
  service.handle(command, args, scope, testing::recorder(result));
  return result;
}

// Two listens on one event get different ids. Unlisten with an id never handed out still answers
// ok and leaves the count at 1. The page's emit and the service's own emit both reach the
// constructor's callback, in call order.
TEST(EventService, ListenGivesDistinctIdsAndEmitReachesThePage) {
  std::vector<std::pair<std::string, nlohmann::json>> delivered;
  EventService events([&](const std::string& e, const nlohmann::json& p) { delivered.emplace_back(e, p); });
  Result a = call(events, "listen", {{"event", "tray"}, {"windowLabel", "main"}});
  Result b = call(events, "listen", {{"event", "tray"}, {"windowLabel", "main"}});
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_NE(a.value, b.value);
  EXPECT_EQ(events.listener_count("tray"), 2u);
  EXPECT_TRUE(call(events, "unlisten", {{"event", "tray"}, {"eventId", a.value}}).ok);
  EXPECT_TRUE(call(events, "unlisten", {{"event", "tray"}, {"eventId", 987}}).ok);  // unknown id: harmless
  EXPECT_EQ(events.listener_count("tray"), 1u);

  EXPECT_TRUE(call(events, "emit", {{"event", "custom:thing"}, {"payload", {{"n", 1}}}}).ok);
  events.emit("deep-link://new-url", nlohmann::json::array({"sorvanehold://login?ticket=x"}));
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].first, "custom:thing");
  EXPECT_EQ(delivered[0].second["n"], 1);
  EXPECT_EQ(delivered[1].second[0], "sorvanehold://login?ticket=x");
}

// The callback fails the test on any delivery, so every refusal here must stop before delivery.
// Refused inputs are: an empty name, a name with a space or punctuation, a non-string name, a
// missing event, any label other than "main", and a negative eventId.
TEST(EventService, RefusesBadNamesAndOtherWindows) {
  EventService events([](const std::string&, const nlohmann::json&) { ADD_FAILURE() << "delivered"; });
  const std::vector<nlohmann::json> bad = {
      {{"event", ""}}, {{"event", "a b"}},        {{"event", "x');alert(1);//"}},
      {{"event", 5}},  {{"windowLabel", "main"}}, {{"event", "tray"}, {"windowLabel", "settings"}},
  };
  for (const auto& args : bad) EXPECT_FALSE(call(events, "listen", args).ok) << args.dump();
  EXPECT_FALSE(call(events, "emit", {{"event", "bad name"}}).ok);
  EXPECT_FALSE(call(events, "unlisten", {{"event", "tray"}, {"eventId", -1}}).ok);
}

using testing::FakeWindow;

// The provider hands the service the fake window, whose calls list records what reached it.
// set_focus appears as "focus", is_focused reads the flag set above, and close adds nothing to the
// list but calls the second callback.
TEST(WindowService, ActsOnTheMainWindowOnly) {
  FakeWindow window;
  window.focused = true;
  int close_requests = 0;
  WindowService service([&] { return &window; }, [&] { ++close_requests; });
  EXPECT_TRUE(call(service, "set_title", {{"label", "main"}, {"value", "(3) 소르바네홀드"}}).ok);
  EXPECT_TRUE(call(service, "hide", {{"label", "main"}}).ok);
  EXPECT_TRUE(call(service, "show", {{"label", "main"}}).ok);
  EXPECT_TRUE(call(service, "set_focus", {{"label", "main"}}).ok);
  EXPECT_EQ(call(service, "is_focused", {{"label", "main"}}).value, true);
  EXPECT_TRUE(call(service, "close", {{"label", "main"}}).ok);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"set_title:(3) 소르바네홀드", "hide", "show", "focus"}));
  EXPECT_EQ(close_requests, 1);  // a close from the page is a request, never a destroy

  EXPECT_FALSE(call(service, "hide", {{"label", "other"}}).ok);
  EXPECT_FALSE(call(service, "set_title", {{"label", "main"}}).ok);
  EXPECT_EQ(call(service, "maximize", {{"label", "main"}}).error, "plugin:window|maximize is not supported here");

  // A provider that returns null makes each command answer "window not found" instead of touching
  // a window.
  WindowService no_window([] { return nullptr; }, [] {});
  EXPECT_EQ(call(no_window, "show", {{"label", "main"}}).error, "window not found");
}

TEST(DeepLinkService, KeepsTheStartupLinkForThePage) {
  DeepLinkService none({"sorvanehold"});
  none.take_startup_link({"/usr/bin/sorvanehold"});
  EXPECT_TRUE(call(none, "get_current", nlohmann::json::object()).value.is_null());

  DeepLinkService linked({"sorvanehold"});
  linked.take_startup_link({"/usr/bin/sorvanehold", "SORVANEHOLD://login?ticket=abcdefghijklmnop"});
  Result current = call(linked, "get_current", nlohmann::json::object());
  ASSERT_TRUE(current.value.is_array()) << current.value.dump();
  ASSERT_EQ(current.value.size(), 1u);
  EXPECT_EQ(current.value[0].get<std::string>().rfind("sorvanehold://login", 0), 0u);

  DeepLinkService foreign({"sorvanehold"});
  foreign.take_startup_link({"/usr/bin/sorvanehold", "https://example.com/"});
  EXPECT_TRUE(call(foreign, "get_current", nlohmann::json::object()).value.is_null());
  EXPECT_FALSE(call(foreign, "register", nlohmann::json::object()).ok);
}

// The launcher callback records each URL it gets. The link full of shell characters reaches it
// byte for byte. Other schemes, the option-like "--help" and empty text never reach it, and
// neither does anything sent without a scope. Only the two example.com links are launched.
TEST(OpenerService, OpensOnlyLinksInScopeUnchanged) {
  std::vector<std::string> launched;
  OpenerService opener([&](const std::string& url, std::string&) {
    launched.push_back(url);
    return true;
  });
  auto scopes = build_command_scopes(deployment_settings());
  const UrlScope& scope = scopes.at(6);
  const std::string tricky = "https://example.com/a;rm%20-rf%20~&x=$(id)|cat";
  EXPECT_TRUE(call(opener, "open_url", {{"url", tricky}}, &scope).ok);
  EXPECT_TRUE(call(opener, "open_url", {{"url", "http://example.com/"}}, &scope).ok);
  for (const std::string url : {"mailto:a@example.com", "tel:123", "file:///etc/passwd", "--help", ""})
    EXPECT_FALSE(call(opener, "open_url", {{"url", url}}, &scope).ok) << url;
  EXPECT_FALSE(call(opener, "open_url", {{"url", "https://example.com/"}}, nullptr).ok);
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], tricky);

  OpenerService failing([](const std::string&, std::string& error) {
    error = "cannot start xdg-open";
    return false;
  });
  // A launcher that fails passes its error text on as the command's error.
  EXPECT_EQ(call(failing, "open_url", {{"url", "https://example.com/"}}, &scope).error, "cannot start xdg-open");
}

}  // namespace
}  // namespace qb
