// The one argument reader and the one responder every command uses.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/command.h"

namespace qb {
namespace {

using nlohmann::json;

// Reads the argument `a` of command `cmd` as `kind`; answers the value as
// JSON, or the error text.
json read(const char* kind, const json& payload) {
  // The reader holds the payload and the command name "cmd", which every error text below quotes.
  ArgReader args(payload, "cmd");
  json value;
  std::string k = kind;
  if (k == "u64") {
    if (auto v = args.u64("a")) value = *v;
  } else if (k == "optional_text") {
    value = args.optional_text("a").value_or("<none>");
  } else if (k == "optional_bool") {
    if (auto v = args.optional_bool("a"))
      value = *v;
    else
      value = "<none>";
  }
  // Reads record a failure inside the reader instead of throwing, so the outcome is checked once
  // at the end: the read value when ok(), otherwise the stored error text.
  return args.ok() ? value : json(args.error());
}

TEST(ArgReader, ReadsEachKindOrAnswersTheBridgeWording) {
  struct Case {
    const char* kind;
    const char* payload;
    json expected;
  };
  // The last case hands a string payload, which an optional read treats as having no members, so
  // it answers nothing rather than failing.
  const std::vector<Case> cases = {
      {"u64", R"({"a": 0})", 0},
      {"u64", R"({"a": 18446744073709551615})", 18446744073709551615ull},
      {"u64", R"({"a": -1})",
       "invalid args `a` for command `cmd`: invalid value: -1, expected a non-negative 64-bit integer"},
      {"u64", R"({"a": 1.0})",
       "invalid args `a` for command `cmd`: invalid type: found a floating-point number, expected a non-negative 64-bit integer"},
      {"u64", R"({})", "invalid args `a` for command `cmd`: command cmd missing required key a"},
      {"optional_text", R"({})", "<none>"},
      {"optional_text", R"({"a": null})", "<none>"},
      {"optional_text", R"({"a": "x"})", "x"},
      {"optional_text", R"({"a": 1})",
       "invalid args `a` for command `cmd`: invalid type: found an integer, expected a string"},
      {"optional_bool", R"({"a": false})", false},
      {"optional_bool", R"({"a": "true"})",
       "invalid args `a` for command `cmd`: invalid type: found a string, expected a boolean"},
      {"optional_text", R"("not an object")", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.kind, json::parse(c.payload)), c.expected) << c.kind << " " << c.payload;
}

TEST(ArgReader, TheFirstFailureStandsAndLaterReadsLookAtNothing) {
  json payload = {{"b", "fine"}, {"c", 3}};
  ArgReader args(payload, "cmd");
  // The missing required key "a" fails the reader, and from then on member reads answer null.
  EXPECT_EQ(args.text("a"), nullptr);
  EXPECT_EQ(args.text("b"), nullptr);  // present, but the command has already failed
  EXPECT_EQ(args.member("c"), nullptr);
  // This later fail() is ignored: the error still names "a", not "c".
  args.fail("c", "a later reason");
  EXPECT_EQ(args.failure().error, "invalid args `a` for command `cmd`: command cmd missing required key a");

  ArgReader own(payload, "cmd");
  // On a fresh reader, fail() words the error from the key and the given reason, in the same frame
  // as the reader's own failures.
  own.fail("c", "expected a list of [name, value] pairs");
  EXPECT_EQ(own.error(), "invalid args `c` for command `cmd`: expected a list of [name, value] pairs");
}

TEST(Responder, OnlyTheFirstAnswerOfAnyCopyGetsThrough) {
  std::atomic<int> answers = 0;
  // Copies of the responder share one answered state, so the callback counts answers across all
  // copies.
  Responder responder([&](const CommandAnswer&) { ++answers; });
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int i = 0; i < 8; ++i) {
    // Odd threads resolve and even ones reject, racing from separate copies; the original's
    // resolve after the joins comes too late as well.
    threads.emplace_back([copy = responder, i] { i % 2 ? copy.resolve(i) : copy.reject("no"); });
  }
  for (auto& t : threads) t.join();
  responder.resolve();
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace qb
