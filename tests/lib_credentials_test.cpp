/*
 * Tests the credential commands secret_save, secret_load and secret_delete against a FakeStore
 * that counts calls and can be set to fail. A table of limit cases checks that oversized keys,
 * values and targets are rejected with exact texts before the store is called. Other tests check
 * the target's name, the handling of missing entries, round trips of unusual values, and the texts
 * for store failures. A final test checks that WipedString zeroes old bytes on clear and on
 * reassignment.
 */
#include <gtest/gtest.h>

#include "lib/credentials.h"
#include "lib_fake_host.h"
#include "base/wiped_string.h"

namespace qb {
namespace {

using testing::FakeStore;

// The identifier every test uses; the target name is formed as key, then ".", then this
// identifier.
constexpr std::string_view kId = "kr.sorvanehold.desktopchat";

// Concatenates unit the given number of times. Each Hangul syllable is 3 UTF-8 bytes, so
// repeat("가", 171) is 513 bytes.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += unit;
  return s;
}

enum class Command { save, load, remove };

// Runs one command against the store. Load and delete ignore the value, and remove reaches the
// default case.
CommandAnswer run(Command command, FakeStore& store, std::string_view id, const std::string& key,
                  const std::string& value) {
  switch (command) {
    case Command::save: return secret_save(store, id, key, value);
    case Command::load: return secret_load(store, id, key);
    default: return secret_delete(store, id, key);
  }
}

struct LimitCase {
  const char* name;
  Command command;
  std::string identifier;
  std::string key;
  std::string value;
  std::string error;  // empty: accepted
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

// An accepted case calls the store exactly once; a rejected one must not call it at all.
TEST_P(Limits, AreCheckedBeforeTheStoreIsCalled) {
  const LimitCase& c = GetParam();
  FakeStore store;
  CommandAnswer answer = run(c.command, store, c.identifier, c.key, c.value);
  if (c.error.empty()) {
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(store.calls, 1);
  } else {
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(store.calls, 0);
  }
}

const std::string kUser = "Attribute 'user' is longer than platform limit of 513 chars";
const std::string kValue = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
const std::string kTarget = "Attribute 'target' is longer than platform limit of 32767 chars";
// Four UTF-8 bytes but a surrogate pair in UTF-16, i.e. 4 UTF-16 bytes.
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

// The value limit is 2560 UTF-16 bytes: 1280 ASCII characters are 2560 bytes and pass, while 1281
// are 2562 and fail. 1280 Hangul syllables are also 2560 (though 3840 in UTF-8), and 640 emoji are
// 2560 while 641 are 2564. The key limit is 513 UTF-8 bytes: 172 syllables are 516. The target is
// "k." plus 32767 characters, i.e. 32769, over 32767.
INSTANTIATE_TEST_SUITE_P(
    Table, Limits,
    ::testing::Values(LimitCase{"key513", Command::save, std::string(kId), std::string(513, 'k'), "v", ""},
                      LimitCase{"key514", Command::save, std::string(kId), std::string(514, 'k'), "v", kUser},
                      LimitCase{"key514Load", Command::load, std::string(kId), std::string(514, 'k'), "", kUser},
                      LimitCase{"key514Delete", Command::remove, std::string(kId), std::string(514, 'k'), "", kUser},
                      // The key's limit counts UTF-8 bytes: 171 Hangul syllables are 513 bytes.
                      LimitCase{"hangulKey513", Command::save, std::string(kId), repeat("가", 171), "v", ""},
                      LimitCase{"hangulKey516", Command::save, std::string(kId), repeat("가", 172), "v", kUser},
                      // The value's limit counts UTF-16 bytes.
                      LimitCase{"value1280", Command::save, std::string(kId), "k", std::string(1280, 'a'), ""},
                      LimitCase{"value1281", Command::save, std::string(kId), "k", std::string(1281, 'a'), kValue},
                      LimitCase{"hangulValue1280", Command::save, std::string(kId), "k", repeat("가", 1280), ""},
                      LimitCase{"emojiValue640", Command::save, std::string(kId), "k", repeat(kEmoji, 640), ""},
                      LimitCase{"emojiValue641", Command::save, std::string(kId), "k", repeat(kEmoji, 641), kValue},
                      // The key is checked before the value.
                      LimitCase{"keyBeforeValue", Command::save, std::string(kId), std::string(514, 'k'),
                                std::string(1281, 'a'), kUser},
                      LimitCase{"target", Command::load, std::string(32767, 'i'), "k", "", kTarget},
                      LimitCase{"emptyKey", Command::save, std::string(kId), "", "v", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry is stored under key "." identifier, with the key as its user and a comment of 1 to 256
// characters.
TEST(Credentials, TargetNameJoinsKeyAndIdentifier) {
  FakeStore store;
  ASSERT_TRUE(secret_save(store, kId, "desktop_jwt", "token").ok);
  const SecretEntry& entry = store.entries.at("desktop_jwt.kr.sorvanehold.desktopchat");
  EXPECT_EQ(entry.user, "desktop_jwt");
  EXPECT_FALSE(entry.comment.empty());
  EXPECT_LE(entry.comment.size(), 256u);
}

TEST(Credentials, MissingEntriesAreNotErrors) {
  FakeStore store;
  CommandAnswer load = secret_load(store, kId, "none");
  EXPECT_TRUE(load.ok);
  EXPECT_TRUE(load.value.is_null());
  // Deleting an absent entry twice succeeds both times, so delete does not depend on the entry
  // existing.
  for (int i = 0; i < 2; ++i) {
    CommandAnswer gone = secret_delete(store, kId, "none");
    EXPECT_TRUE(gone.ok);
    EXPECT_TRUE(gone.value.is_null());
  }
}

// An empty value and a value with characters outside the BMP must come back byte for byte.
TEST(Credentials, EmptyAndAstralValuesRoundTrip) {
  FakeStore store;
  for (const std::string& value : {std::string(), "토큰 " + kEmoji + " 𝄞"}) {
    ASSERT_TRUE(secret_save(store, kId, "desktop_jwt", value).ok);
    CommandAnswer load = secret_load(store, kId, "desktop_jwt");
    ASSERT_TRUE(load.ok);
    ASSERT_TRUE(load.value.is_string());
    EXPECT_EQ(load.value.get<std::string>(), value);
  }
}

TEST(Credentials, StoreFailuresBecomeTheirTexts) {
  struct Case {
    SecretOutcome outcome;
    Command command;
    std::string error;
  };
  // unavailable and failure put the store's detail after their prefix; not_found and bad_encoding
  // answer fixed texts.
  const Case cases[] = {
      {{SecretStatus::unavailable, "no session bus"},
       Command::load,
       "Couldn't access platform secure storage: no session bus"},
      {{SecretStatus::failure, "the service crashed"},
       Command::save,
       "Platform secure storage failure: the service crashed"},
      {{SecretStatus::failure, "denied"}, Command::remove, "Platform secure storage failure: denied"},
      {{SecretStatus::not_found, ""}, Command::save, "No matching entry found in secure storage"},
      {{SecretStatus::bad_encoding, ""}, Command::load, std::string(kBadEncodingText)},
  };
  for (const Case& c : cases) {
    // A fresh store per case, so one case's fail_with cannot carry into the next.
    FakeStore store;
    store.fail_with = c.outcome;
    CommandAnswer answer = run(c.command, store, kId, "desktop_jwt", "v");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, c.error);
  }
}

TEST(WipedString, ZerosItsBytesBeforeRelease) {
  WipedString secret(std::string(100, 's'));
  const char* data = secret.view().data();
  secret.clear();
  // clear() keeps the buffer, so its old bytes can still be looked at.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0) << i;

  // The pointer taken before the reassignment still points at the old buffer. After "short" is
  // written, bytes 5 to 59 of the earlier 60-byte text must be zero.
  secret.assign(std::string(60, 'x'));
  data = secret.view().data();
  secret.assign("short");  // reassigning wipes what was there before
  EXPECT_EQ(secret.view(), "short");
  for (int i = 5; i < 60; ++i) ASSERT_EQ(data[i], 0) << i;
}

}  // namespace
}  // namespace qb
