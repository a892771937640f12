// Only the frame that runs the internals script carries the sender key, so the bridge takes
// commands from the app's own main frame and from no frame embedded in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/internals_script.h"

namespace qb {
namespace {

// Each call to send starts a fresh Outcome, so answers counts the answers one message got and must
// come out as exactly 1; ok and error keep the last answer.
struct Outcome {
  int answers = 0;
  bool ok = false;
  std::string error;
};

TEST(BridgeSender, OnlyMessagesWithTheKeyReachTheCommands) {
  // Built with nothing granted; the test only sends secret_load, which the bridge hands to the
  // native handler below.
  RuntimeAuthority authority({}, {});
  std::vector<std::string> reached;
  CommandBridge bridge(authority, "qb://localhost",
                       [&](const std::string& name, const nlohmann::json&, const Responder& responder) {
                         // A name lands in reached only if the bridge let the message through its
                         // sender check.
                         reached.push_back(name);
                         responder.resolve(nullptr);
                         return true;
                       });
  auto send = [&](const nlohmann::json& message) {
    Outcome outcome;
    // The page lies inside the bridge's origin, so from here on only the sender field decides.
    bridge.handle(message.dump(), "qb://localhost/index.html", Responder([&](CommandAnswer answer) {
                    ++outcome.answers;
                    outcome.ok = answer.ok;
                    outcome.error = std::move(answer.error);
                  }));
    return outcome;
  };
  const nlohmann::json load = {{"cmd", "secret_load"}, {"args", {{"key", "desktop_jwt"}}}};
  EXPECT_TRUE(send(load).ok) << "without a key every message of the local page counts";

  bridge.set_sender_key("k3y");
  reached.clear();
  // The cases are no sender at all, an empty string, a prefix of the key, the key plus a space, a
  // number and an array that holds the key; each is refused, so only the exact string passes.
  for (const nlohmann::json& sender : {nlohmann::json(), nlohmann::json(""), nlohmann::json("k3"),
                                       nlohmann::json("k3y "), nlohmann::json(42), nlohmann::json({"k3y"})}) {
    nlohmann::json message = load;
    // A null entry stands for a message with no sender field at all.
    if (!sender.is_null()) message["sender"] = sender;
    Outcome outcome = send(message);
    EXPECT_EQ(outcome.answers, 1);
    EXPECT_FALSE(outcome.ok) << message.dump();
    EXPECT_EQ(outcome.error, "Command secret_load not allowed from this frame");
  }
  // Refused messages are answered by the bridge itself and never reach the native handler.
  EXPECT_TRUE(reached.empty());
  nlohmann::json own = load;
  own["sender"] = "k3y";
  EXPECT_TRUE(send(own).ok);
  EXPECT_EQ(reached, (std::vector<std::string>{"secret_load"}));
}

TEST(BridgeSender, TheInternalsScriptCarriesTheKeyAsText) {
  EXPECT_NE(internals_script().find("var sender = null;"), std::string::npos);
  // The key is written into the script as a string literal, with a double quote in it escaped;
  // with no key the variable is null.
  EXPECT_NE(internals_script("a\"b").find(R"(var sender = "a\"b";)"), std::string::npos);
}

}  // namespace
}  // namespace qb
