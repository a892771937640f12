// The session token passes through the bridge on secret_save and secret_load.
// This program replaces the global allocation functions so that every block
// freed while a request is handled is searched for pieces of the token: a copy
// released without being wiped is found whichever code made it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/page_channel.h"
#include "base/utf8.h"
#include "lib/dispatch.h"
#include "lib_fake_host.h"
#include "shell/bridge.h"

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);  // holds the block's size
constexpr std::string_view kToken = "eyJhbGciOiJFZERTQSJ9.d2lwZS1jaGVjay1tZW1iZXI.c2lnbmF0dXJlLW9mLXRoZS10b2tlbg";
constexpr std::size_t kPiece = 12;  // any piece of the token this long counts

std::atomic<bool> watching{false};
std::atomic<int> unwiped_blocks{0};

// The token as UTF-16LE too, as the Windows window's web messages carry it.
struct Utf16Token {
  char bytes[2 * kToken.size()] = {};
  Utf16Token() {
    for (std::size_t i = 0; i < kToken.size(); ++i) bytes[2 * i] = kToken[i];
  }
} const token16;

bool holds_piece_of_token(const void* data, std::size_t size) {
  for (std::size_t at = 0; at + kPiece <= kToken.size(); at += kPiece) {
    if (memmem(data, size, kToken.data() + at, kPiece) != nullptr) return true;
    if (memmem(data, size, token16.bytes + 2 * at, 2 * kPiece) != nullptr) return true;
  }
  return false;
}

void* allocate(std::size_t size) {
  void* base = std::malloc(size + kHeader);
  if (base == nullptr) return nullptr;
  std::memcpy(base, &size, sizeof size);
  return static_cast<unsigned char*>(base) + kHeader;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  unsigned char* base = static_cast<unsigned char*>(block) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, base, sizeof size);
  if (watching.load() && holds_piece_of_token(block, size)) unwiped_blocks.fetch_add(1);
  std::free(base);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace qb {
namespace {

using nlohmann::json;

// Counts the blocks freed unwiped with a piece of the token while `work` runs.
template <class Work>
int unwiped_during(Work&& work) {
  unwiped_blocks = 0;
  watching = true;
  work();
  watching = false;
  return unwiped_blocks.load();
}

std::vector<std::string> kept;  // out of the optimiser's reach

TEST(SecretWipe, TheCheckSeesACopyFreedUnwiped) {
  EXPECT_GE(unwiped_during([] {
              kept.emplace_back(kToken);
              kept.clear();
            }),
            1);
}

struct Outcome {
  bool answered = false;
  bool ok = false;
  bool answer_is_token = false;
};

// Keeps the saved secret in a wiped buffer, so the store itself frees no copy.
struct WipingStore : SecretStore {
  std::map<std::string, WipedString> items;
  SecretOutcome save(const SecretEntry& entry, std::string_view value) override {
    items[entry.target].assign(value);
    return {};
  }
  SecretOutcome load(const std::string& target, WipedString& value) override {
    auto it = items.find(target);
    if (it == items.end()) return {SecretStatus::not_found, {}};
    value.assign(it->second.view());
    return {};
  }
  SecretOutcome remove(const std::string& target) override {
    return {items.erase(target) != 0 ? SecretStatus::ok : SecretStatus::not_found, {}};
  }
};

struct WipingHost : testing::FakeHost {
  WipingStore wiping_store;
  SecretStore& secret_store() override { return wiping_store; }
};

class SecretWipeTest : public ::testing::Test {
 protected:
  SecretWipeTest()
      : authority_({}, {}),
        bridge_(authority_, "qb://localhost", [this](std::string name, json args, Responder responder) {
          return dispatch_native_command(host_, NativeRequest{std::move(name), std::move(args), std::move(responder)});
        }) {}

  // Sends the message through the bridge and the window's answer path, as the
  // host does; the reply wipes its text as the window does.
  Outcome send(std::string message) {
    Outcome outcome;
    platform::CommandReply reply = [&outcome, this](bool ok, std::string text) {
      outcome.answered = true;
      outcome.ok = ok;
      outcome.answer_is_token = text == quoted_token_;
      wipe_bytes(text.data(), text.size());
    };
    bridge_.handle(std::move(message), "qb://localhost/index.html", window_responder(std::move(reply)));
    return outcome;
  }

  WipingHost host_;
  RuntimeAuthority authority_;
  CommandBridge bridge_;
  const std::string quoted_token_ = "\"" + std::string(kToken) + "\"";
};

TEST_F(SecretWipeTest, EveryCopyOfTheTokenIsWipedOnSuccessAndFailure) {
  const std::string token(kToken);
  struct Case {
    const char* what;
    std::string message;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"saved", json{{"cmd", "secret_save"}, {"args", {{"key", "desktop_jwt"}, {"value", token}}}}.dump(), true},
      {"saved from text with a lone surrogate",
       R"({"cmd":"secret_save","args":{"key":"desktop_jwt","value":")" + token + R"(","x":"\ud800"}})", true},
      {"refused as too long",
       json{{"cmd", "secret_save"}, {"args", {{"key", "desktop_jwt"}, {"value", token + std::string(2600, '.')}}}}
           .dump(),
       false},
      {"args not an object", json{{"cmd", "secret_save"}, {"args", json::array({token})}}.dump(), false},
      {"unknown command", json{{"cmd", "secret_keep"}, {"args", {{"value", token}}}}.dump(), false},
  };
  for (const Case& c : cases) {
    std::string message = c.message;
    Outcome outcome;
    EXPECT_EQ(unwiped_during([&] { outcome = send(std::move(message)); }), 0) << c.what;
    EXPECT_TRUE(outcome.answered) << c.what;
    EXPECT_EQ(outcome.ok, c.ok) << c.what;
  }
  Outcome loaded;
  EXPECT_EQ(unwiped_during([&] { loaded = send(R"({"cmd":"secret_load","args":{"key":"desktop_jwt"}})"); }), 0);
  EXPECT_TRUE(loaded.answer_is_token) << "the answer is the saved token";
}

// The Windows window's path: the web message's UTF-16 text read into a request
// for the bridge, tagged with its document, and the answer made into UTF-16
// text again, posted only while that document is current and dropped otherwise.
TEST_F(SecretWipeTest, TheWebMessageChannelWipesEveryCopyToo) {
  auto utf16 = [](const json& value) {
    std::u16string out;
    append_utf16(out, value.dump());
    return out;
  };
  const std::u16string save =
      utf16({{"id", 1}, {"message", {{"cmd", "secret_save"}, {"args", {{"key", "desktop_jwt"}, {"value", kToken}}}}}});
  const std::u16string load =
      utf16({{"id", 2}, {"message", {{"cmd", "secret_load"}, {"args", {{"key", "desktop_jwt"}}}}}});
  const std::u16string token_text = utf16(std::string(kToken));
  struct Answer {
    bool answered = false;
    bool ok = false;
    bool posted = false;
    bool holds_token = false;
  };
  auto documents = std::make_shared<PageDocuments>();
  auto through_channel = [this, &token_text, &documents](const std::u16string& text, bool page_gone_first) {
    Answer seen;
    std::uint64_t id = 0;
    std::string message;
    if (!read_page_channel_request(text, id, message)) return seen;
    PageReply reply = reply_to_document(
        documents, id, [](const std::function<void()>& task) { task(); },
        [&seen, &token_text](const WipedText16& answer) {
          seen.posted = true;
          seen.holds_token = std::u16string_view(answer).find(token_text) != std::u16string_view::npos;
        });
    if (page_gone_first) documents->next_document();
    bridge_.handle(std::move(message), "qb://localhost/index.html",
                   window_responder([&seen, &reply](bool ok, std::string answer) {
                     seen.answered = true;
                     seen.ok = ok;
                     reply(ok, std::move(answer));
                   }));
    return seen;
  };
  Answer saved, loaded, dropped;
  EXPECT_EQ(unwiped_during([&] { saved = through_channel(save, false); }), 0);
  EXPECT_TRUE(saved.answered && saved.ok && saved.posted);
  EXPECT_EQ(unwiped_during([&] { loaded = through_channel(load, false); }), 0);
  EXPECT_TRUE(loaded.answered && loaded.ok && loaded.posted);
  EXPECT_TRUE(loaded.holds_token) << "the answer is the saved token";
  // The page reloads while the load is on its way: its answer is dropped, wiped.
  EXPECT_EQ(unwiped_during([&] { dropped = through_channel(load, true); }), 0);
  EXPECT_TRUE(dropped.answered && dropped.ok);
  EXPECT_FALSE(dropped.posted);
}

TEST_F(SecretWipeTest, AMessageFromAnotherFrameIsWipedToo) {
  bridge_.set_sender_key("k3y");
  std::string message = json{{"cmd", "secret_save"}, {"args", {{"key", "desktop_jwt"}, {"value", kToken}}}}.dump();
  Outcome outcome;
  EXPECT_EQ(unwiped_during([&] { outcome = send(std::move(message)); }), 0);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(host_.wiping_store.items.empty());
}

}  // namespace
}  // namespace qb
