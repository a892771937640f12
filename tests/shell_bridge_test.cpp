// The command bridge: routing to services and native commands, refusals, and
// one answer per request whatever the handler does.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "recorded_answer.h"
#include "shell/bridge.h"
#include "shell/definition/capabilities.h"
#include "base/json_text.h"

namespace qb {
namespace {

using Answer = testing::RecordedAnswer;
using testing::recorder;

// Records what reached it; answers with the command name.
class RecordingService : public ShellService {
 public:
  // The key names the service part of a plugin command, as in window for plugin:window|set_title.
  explicit RecordingService(std::string key) : key_(std::move(key)) {}
  std::string_view key() const override { return key_; }
  // Keeps what arrived and resolves with the command name, so a test can see which command got
  // through.
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override {
    calls.push_back(command);
    last_args = args;
    last_scope = scope;
    responder.resolve(command);
  }
  std::vector<std::string> calls;
  nlohmann::json last_args;
  // Stays null for window commands, which carry no URL scope; http commands arrive with one.
  const UrlScope* last_scope = nullptr;

 private:
  std::string key_;
};

// Uses the program's own manifests and command scopes, so the grants under test are the real ones.
RuntimeAuthority make_authority() {
  PermissionManifests manifests = build_permission_manifests();
  auto capabilities = build_resolved_capabilities(manifests, build_command_scopes(deployment_settings()));
  return {std::move(manifests), std::move(capabilities)};
}

class BridgeTest : public ::testing::Test {
 protected:
  // The native handler records every name it is offered, echoes the args for secret_load, and
  // returns false for any other name, which the bridge answers as not found.
  BridgeTest()
      : authority_(make_authority()),
        bridge_(authority_, "qb://localhost",
                [this](const std::string& name, nlohmann::json args, const Responder& responder) {
                  native_calls.push_back(name);
                  if (name != "secret_load") return false;
                  responder.resolve(std::move(args));
                  return true;
                }) {
    // Runs in the body, after every member, window_ and http_ included, has been built.
    bridge_.add_service(window_);
    bridge_.add_service(http_);
  }

  Answer call(const nlohmann::json& message, const std::string& page = "qb://localhost/index.html") {
    Answer answer;
    bridge_.handle(message.dump(), page, recorder(answer));
    return answer;
  }

  // Must stay declared before bridge_, whose initializer takes it, since members are built in
  // declaration order.
  RuntimeAuthority authority_;
  CommandBridge bridge_;
  RecordingService window_{"window"};
  RecordingService http_{"http"};
  std::vector<std::string> native_calls;
};

TEST_F(BridgeTest, GrantedPluginCommandReachesItsServiceWithArgsAndScope) {
  Answer answer = call({{"cmd", "plugin:window|set_title"}, {"args", {{"label", "main"}, {"value", "t"}}}});
  EXPECT_EQ(answer.times, 1);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "set_title");
  EXPECT_EQ(window_.last_args["value"], "t");
  // Window commands get no URL scope; the http fetch below gets one.
  EXPECT_EQ(window_.last_scope, nullptr);

  call({{"cmd", "plugin:http|fetch"}, {"args", nlohmann::json::object()}});
  ASSERT_NE(http_.last_scope, nullptr);
  // The scope handed to the http service admits https on the configured API host.
  EXPECT_TRUE(url_in_scope(*http_.last_scope, "https://" + deployment_settings().api_host + "/api/x"));
}

TEST_F(BridgeTest, RefusedPluginCommandsNeverReachAService) {
  const std::vector<std::string> refused = {
      "plugin:window|destroy",  // not granted
      "plugin:window|set_badge_count",
      "plugin:Window|set_title",  // case differs
      "plugin:window:set_title",  // ":" for "|"
      "plugin:process|exit",           "plugin:dialog|message", "plugin:",
  };
  // Commands are matched exactly; every refusal still answers once, with "not allowed" in its
  // error.
  for (const auto& cmd : refused) {
    Answer answer = call({{"cmd", cmd}, {"args", nlohmann::json::object()}});
    EXPECT_EQ(answer.times, 1) << cmd;
    EXPECT_FALSE(answer.ok) << cmd;
    EXPECT_NE(answer.error.find("not allowed"), std::string::npos) << cmd << ": " << answer.error;
  }
  EXPECT_TRUE(window_.calls.empty());
  // The native handler is not offered plugin: names, even refused ones.
  EXPECT_TRUE(native_calls.empty());
}

TEST_F(BridgeTest, GrantedCommandWithoutServiceAnswersNotSupported) {
  // The command is granted, but no service with the key updater was added.
  Answer answer = call({{"cmd", "plugin:updater|check"}, {"args", nlohmann::json::object()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "plugin:updater|check is not supported here");
}

TEST_F(BridgeTest, PagesOutsideOurOriginGetNoCommandAtAll) {
  for (const std::string page :
       {"https://evil.example/", "qb://localhost.evil/index.html", "qb://other/index.html", "file:///index.html", ""}) {
    Answer plugin = call({{"cmd", "plugin:window|set_title"}, {"args", {{"value", "x"}}}}, page);
    EXPECT_FALSE(plugin.ok) << page;
    Answer native = call({{"cmd", "secret_load"}, {"args", {{"key", "k"}}}}, page);
    EXPECT_FALSE(native.ok) << page;
  }
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_TRUE(native_calls.empty());
  // The bare origin and a path with a query both count as local.
  EXPECT_TRUE(bridge_.is_local_page("qb://localhost"));
  EXPECT_TRUE(bridge_.is_local_page("qb://localhost/assets/x.js?v=1"));
}

TEST_F(BridgeTest, OtherNamesGoToTheNativeCommands) {
  Answer handled = call({{"cmd", "secret_load"}, {"args", {{"key", "desktop_jwt"}}}});
  EXPECT_TRUE(handled.ok);
  EXPECT_EQ(handled.value["key"], "desktop_jwt");

  // Names are compared case-sensitively; an unknown name is first offered to the native handler,
  // whose false becomes the not-found answer.
  Answer unknown = call({{"cmd", "Secret_Load"}, {"args", nlohmann::json::object()}});
  EXPECT_EQ(unknown.times, 1);
  EXPECT_EQ(unknown.error, "Command Secret_Load not found");
  EXPECT_EQ(native_calls, (std::vector<std::string>{"secret_load", "Secret_Load"}));
}

TEST_F(BridgeTest, MissingArgsCountAsAnEmptyObject) {
  // An absent args field reaches the handler as an empty object, which the handler echoes.
  Answer answer = call({{"cmd", "secret_load"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nlohmann::json::object());
}

TEST_F(BridgeTest, MalformedRequestsAreAnsweredWithAnError) {
  // In order: not JSON, an array rather than an object, no cmd, a cmd that is not a string, and
  // args that is not an object.
  const std::vector<std::string> messages = {"not json", "[]", R"({"args":{}})", R"({"cmd":5})",
                                             R"({"cmd":"secret_load","args":[1]})"};
  for (const auto& message : messages) {
    Answer answer;
    bridge_.handle(message, "qb://localhost/index.html", recorder(answer));
    EXPECT_EQ(answer.times, 1) << message;
    EXPECT_FALSE(answer.ok) << message;
  }
}

// Shares the key window with window_; being added later, it is the one that gets window commands
// in the test below.
class Exploding : public ShellService {
 public:
  std::string_view key() const override { return "window"; }
  void handle(const std::string& command, const nlohmann::json&, const UrlScope*, Responder responder) override {
    // For show it answers twice and then throws; for any other command it only throws.
    if (command == "show") {
      responder.resolve(1);
      responder.reject("again");
    }
    throw std::runtime_error("service blew up");
  }
};

TEST_F(BridgeTest, AFailingServiceAnswersOnceAndNothingEscapes) {
  Exploding exploding;
  bridge_.add_service(exploding);

  Answer before;  // throws before answering: the failure becomes the answer
  EXPECT_NO_THROW(bridge_.handle(R"({"cmd":"plugin:window|hide"})", "qb://localhost/", recorder(before)));
  EXPECT_EQ(before.times, 1);
  EXPECT_EQ(before.error, "service blew up");

  Answer after;  // answers twice, then throws: only the first answer counts
  EXPECT_NO_THROW(bridge_.handle(R"({"cmd":"plugin:window|show"})", "qb://localhost/", recorder(after)));
  EXPECT_EQ(after.times, 1);
  EXPECT_TRUE(after.ok);
}

TEST_F(BridgeTest, TextWithLoneSurrogatesStillArrivesWithReplacementCharacters) {
  // JSON.stringify writes a lone surrogate as an escape that strict readers refuse.
  Answer answer;
  // The key holds a lone high surrogate, a lone low surrogate and then a valid pair.
  bridge_.handle(R"({"cmd":"secret_load","args":{"key":"a\ud800b\udc00c\ud83d\ude00"}})", "qb://localhost/",
                 recorder(answer));
  ASSERT_TRUE(answer.ok) << answer.error;
  // Each lone half becomes U+FFFD, while the pair stays the one character it encodes.
  EXPECT_EQ(answer.value["key"], "a\uFFFDb\uFFFDc\U0001F600");
}

TEST(LoneSurrogates, OnlyLoneOnesAreReplaced) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(["\ud800"])", R"(["\ufffd"])"},
      {R"(["\udfff x"])", R"(["\ufffd x"])"},
      {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
      {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {R"(["\\ud800"])", R"(["\\ud800"])"},  // an escaped backslash, then plain text
      {R"(["\u0041\n"])", R"(["\u0041\n"])"},
      {R"({"\ud800": 1})", R"({"\ufffd": 1})"},
      {R"([1, 2])", R"([1, 2])"},
  };
  // Cases: lone high and lone low halves are replaced, a valid pair is kept, a high half before a
  // pair is replaced alone, an escaped backslash makes the next u plain text, other escapes and
  // object keys are handled, and text without strings is left as it is.
  for (const auto& [in, out] : cases) EXPECT_EQ(repair_lone_surrogates(in), out) << in;
}

}  // namespace
}  // namespace qb
