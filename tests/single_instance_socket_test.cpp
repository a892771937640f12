// One instance per user: a later start's arguments reach the running one over
// the local socket, and a socket file left by a crash does not block a start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <latch>
#include <mutex>
#include <thread>

#include "shell/single_instance/instance_socket.h"

namespace qb {
namespace {

// Fixture that gives each test process its own temporary directory and socket path, and records
// every hand-off that the primary instance's callback receives, guarded by a mutex.
class SingleInstanceTest : public ::testing::Test {
 protected:
  // The directory name carries the pid, so test processes running at once never share a socket
  // path; single_instance_socket_path builds the socket location from this directory and the id.
  SingleInstanceTest() : dir_(std::filesystem::temp_directory_path() / ("qb-si-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    path_ = single_instance_socket_path(dir_.string(), "kr.sorvanehold.desktopchat");
  }
  // remove_all also deletes any socket file a test leaves bound, so the next test starts with
  // nothing at the path.
  ~SingleInstanceTest() override { std::filesystem::remove_all(dir_); }

  // Runs on whichever thread the instance delivers hand-offs on; the lock keeps it from racing
  // wait_for on the test thread, and notify_all wakes that waiter.
  void received(HandOff hand_off) {
    std::lock_guard<std::mutex> lock(mutex_);
    hand_offs_.push_back(std::move(hand_off));
    arrived_.notify_all();
  }
  // Returns false if fewer than count hand-offs have arrived after five seconds, so callers assert
  // on it before they index hand_offs_.
  bool wait_for(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return hand_offs_.size() >= count; });
  }

  std::filesystem::path dir_;
  std::string path_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<HandOff> hand_offs_;
};

// The first acquire becomes primary and keeps listening; each later acquire on the same path must
// send its HandOff instead of starting.
TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheRunningOne) {
  std::unique_ptr<SingleInstance> first;
  std::string error;
  ASSERT_EQ(
      SingleInstance::acquire(
          path_, {{"/usr/bin/sorvanehold"}, "/home"}, [this](HandOff h) { received(std::move(h)); }, first, error),
      SingleInstance::Outcome::primary)
      << error;

  // The link carries a double quote, a closing script tag and U+2028, and the cwd carries
  // non-ASCII text, so the message must carry these bytes through unchanged.
  HandOff later{{"/usr/bin/sorvanehold", "sorvanehold://login?ticket=abc\"</script>\u2028"},
                "/tmp/다른곳",
                {"47c17de8f1a11aa27c1422561b145b3b", "launcher-1-host-sorvanehold-0_TIME1234"}};
  std::unique_ptr<SingleInstance> second;
  // The callback fails the test if it is ever called, because a start that hands off must not
  // listen itself.
  EXPECT_EQ(SingleInstance::acquire(
                path_, later, [](const HandOff&) { ADD_FAILURE() << "second listens"; }, second, error),
            SingleInstance::Outcome::handed_off);
  // A start that hands off leaves the out pointer empty; only a primary outcome fills it.
  EXPECT_EQ(second, nullptr);
  // A HandOff built without a launch member leaves it default, which the primary must decode as an
  // empty launch.
  EXPECT_EQ(SingleInstance::acquire(
                path_, {{"/usr/bin/sorvanehold"}, "/"}, [](const HandOff&) {}, second, error),
            SingleInstance::Outcome::handed_off);

  // Index 0 is expected to be `later` and index 1 the plain start, matching the order in which
  // they were sent from this one thread.
  ASSERT_TRUE(wait_for(2));
  EXPECT_EQ(hand_offs_[0].argv, later.argv);
  EXPECT_EQ(hand_offs_[0].cwd, later.cwd);
  EXPECT_EQ(hand_offs_[0].launch.activation_token, later.launch.activation_token);
  EXPECT_EQ(hand_offs_[0].launch.startup_id, later.launch.startup_id);
  EXPECT_EQ(hand_offs_[1].argv.size(), 1u);
  EXPECT_TRUE(hand_offs_[1].launch.empty());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashIsTakenOver) {
  // A bound socket file with nobody listening, as a killed instance leaves it.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // Zero-initialised, so sun_path stays NUL-terminated; strncpy copies at most one byte less than
  // the buffer.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  // bind creates the socket file, and closing without listen leaves a file at the path that
  // refuses connections.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  // Confirms the file is really there before acquire, so primary below shows a takeover rather
  // than an empty path.
  ASSERT_TRUE(std::filesystem::exists(path_));

  std::unique_ptr<SingleInstance> instance;
  std::string error;
  EXPECT_EQ(SingleInstance::acquire(
                path_, {{"a"}, "/"}, [this](HandOff h) { received(std::move(h)); }, instance, error),
            SingleInstance::Outcome::primary)
      << error;
  std::unique_ptr<SingleInstance> later;
  // A second start must reach the new primary, which shows the takeover left a live socket at the
  // same path.
  EXPECT_EQ(SingleInstance::acquire(
                path_, {{"a", "b"}, "/"}, [](const HandOff&) {}, later, error),
            SingleInstance::Outcome::handed_off);
  EXPECT_TRUE(wait_for(1));
}

// Each round leaves a fresh stale socket and races four starts on it; exactly one may become
// primary, and it must receive the link of every other start.
TEST_F(SingleInstanceTest, StartsRacingOnAStaleSocketMakeOneProgramThatGetsEveryLink) {
  constexpr int starts = 4;
  // Repeated over 15 rounds because the interleaving of the four threads differs from run to run.
  for (int round = 0; round < 15; ++round) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);

    // One record per racing thread; its mutex guards received, which the primary's callback
    // appends to while the test thread polls it.
    struct Start {
      std::string link;
      SingleInstance::Outcome outcome = SingleInstance::Outcome::failed;
      std::unique_ptr<SingleInstance> instance;
      std::string error;
      std::mutex mutex;
      std::vector<std::string> received;
    } racers[starts];
    // The latch releases all four threads at once, so their acquire calls meet the stale socket at
    // about the same moment.
    std::latch go(starts);
    std::vector<std::thread> threads;
    for (int i = 0; i < starts; ++i) {
      Start& me = racers[i];
      // Links are unique per round and thread, for example round 3, thread 2 gives
      // "...ticket=r3-2", so the received list can be compared exactly.
      me.link = "sorvanehold://login?ticket=r" + std::to_string(round) + "-" + std::to_string(i);
      threads.emplace_back([this, &me, &go] {
        go.arrive_and_wait();
        // outcome, instance and error are written only by this thread and read only after join.
        me.outcome = SingleInstance::acquire(
            path_, {{"/usr/bin/sorvanehold", me.link}, "/"},
            [&me](HandOff h) {
              std::lock_guard<std::mutex> lock(me.mutex);
              // argv.back() is the link, since each racer passes it as its last argument.
              me.received.push_back(h.argv.back());
            },
            me.instance, me.error);
      });
    }
    for (auto& t : threads) t.join();

    std::vector<std::string> expected;
    Start* primary = nullptr;
    // Any outcome other than primary must be handed_off; a busy or failed start is reported with
    // its error, and its link is still expected at the primary.
    for (Start& r : racers) {
      if (r.outcome == SingleInstance::Outcome::primary) {
        EXPECT_EQ(primary, nullptr) << "two programs in round " << round;
        primary = &r;
      } else {
        EXPECT_EQ(r.outcome, SingleInstance::Outcome::handed_off) << r.error;
        expected.push_back(r.link);
      }
    }
    ASSERT_NE(primary, nullptr) << "no program in round " << round;
    // Polls up to 250 times at 20 ms, about five seconds, holding the lock only for each check so
    // the callback can keep appending.
    for (int i = 0; i < 250; ++i) {
      {
        std::lock_guard<std::mutex> lock(primary->mutex);
        if (primary->received.size() >= expected.size()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Both lists are sorted because hand-offs from concurrent starts may arrive in any order.
    std::sort(expected.begin(), expected.end());
    std::lock_guard<std::mutex> lock(primary->mutex);
    std::sort(primary->received.begin(), primary->received.end());
    EXPECT_EQ(primary->received, expected) << "round " << round;
  }
}

// Destroying the primary must remove its socket file, so the next start becomes primary on an
// empty path.
TEST_F(SingleInstanceTest, TheSocketGoesAwayWithTheInstance) {
  std::unique_ptr<SingleInstance> instance;
  std::string error;
  ASSERT_EQ(SingleInstance::acquire(
                path_, {{"a"}, "/"}, [](const HandOff&) {}, instance, error),
            SingleInstance::Outcome::primary);
  instance.reset();
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(SingleInstance::acquire(
                path_, {{"a"}, "/"}, [](const HandOff&) {}, instance, error),
            SingleInstance::Outcome::primary);
}

// Hand-offs too large to send are cut down rather than refused, and the later start still hands
// off.
TEST_F(SingleInstanceTest, AnOversizedArgumentListIsCutToWhatTheHandOffUses) {
  std::unique_ptr<SingleInstance> first;
  std::string error;
  ASSERT_EQ(SingleInstance::acquire(
                path_, {{"p"}, "/"}, [this](HandOff h) { received(std::move(h)); }, first, error),
            SingleInstance::Outcome::primary);
  const std::string link = "sorvanehold://login?ticket=" + std::string(40, 't');
  std::vector<std::string> many{"/usr/bin/sorvanehold"};
  // 3000 arguments of 500 bytes each, about 1.5 MB of argv with no link among them.
  for (int i = 0; i < 3000; ++i) many.emplace_back(500, 'x');
  // 2u << 20 gives a 2 MiB cwd alongside a short link and a launch that must survive the cut.
  HandOff huge_cwd{{"/usr/bin/sorvanehold", link}, std::string(2u << 20, 'c'), {"tok", "id_TIME1"}};
  std::unique_ptr<SingleInstance> later;
  // The same `later` pointer is reused; both starts must hand off, whatever their size.
  for (const HandOff& start : {HandOff{many, "/"}, huge_cwd}) {
    EXPECT_EQ(SingleInstance::acquire(
                  path_, start, [](const HandOff&) { ADD_FAILURE() << "second listens"; }, later, error),
              SingleInstance::Outcome::handed_off)
        << error;
  }
  ASSERT_TRUE(wait_for(2));
  // Many arguments carry no link, so the path alone goes; a lone link survives the cut.
  EXPECT_EQ(hand_offs_[0].argv, (std::vector<std::string>{"/usr/bin/sorvanehold"}));
  EXPECT_EQ(hand_offs_[1].argv, (std::vector<std::string>{"/usr/bin/sorvanehold", link}));
  // The oversized cwd arrives empty, while argv and the launch fields come through intact.
  EXPECT_EQ(hand_offs_[1].cwd, "");
  EXPECT_EQ(hand_offs_[1].launch.activation_token, "tok");
  EXPECT_EQ(hand_offs_[1].launch.startup_id, "id_TIME1");
}

TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAcknowledgeNeverLetsASecondOneRun) {
  // Holds the socket, accepts, reads and never answers: a running instance that is stuck.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // Same bound socket as above, but this time it listens.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // With a backlog of 16, acquire's connect succeeds and queues, yet the test never accepts or
  // answers, so no acknowledgement ever comes back.
  ASSERT_EQ(listen(fd, 16), 0);
  std::unique_ptr<SingleInstance> second;
  std::string error;
  auto outcome = SingleInstance::acquire(
      path_, {{"p", "sorvanehold://login?ticket=x"}, "/"}, [](const HandOff&) { ADD_FAILURE() << "second listens"; },
      second, error);
  // busy, not primary: a socket that takes connections counts as a live instance and is not taken
  // over, even when it never acknowledges.
  EXPECT_EQ(outcome, SingleInstance::Outcome::busy) << error;
  EXPECT_EQ(second, nullptr);
  // The error text names the missing acknowledgement.
  EXPECT_NE(error.find("did not take the hand-off"), std::string::npos) << error;
  // Closed only after acquire returns, so the listener exists for the whole attempt.
  close(fd);
}

// A round trip must decode, and each malformed message must be rejected.
TEST(HandOffMessage, OnlyWellFormedMessagesCount) {
  HandOff decoded;
  // An argument with a space and an empty argument both survive encoding and decoding.
  EXPECT_TRUE(decode_hand_off(encode_hand_off({{"p", "x y", ""}, "/c"}), decoded));
  EXPECT_EQ(decoded.argv, (std::vector<std::string>{"p", "x y", ""}));
  // Rejected inputs are empty text, an empty object or array, an argv that is not an array, a
  // non-string element, a missing cwd, truncated JSON, and launch fields without argv.
  for (const std::string bad :
       {"", "{}", "[]", R"({"argv":"p","cwd":"/"})", R"({"argv":["p",1],"cwd":"/"})", R"({"argv":["p"]})",
        R"({"argv":["p"],"cwd":)", R"({"activation_token":"t","startup_id":"s"})"}) {
    EXPECT_FALSE(decode_hand_off(bad, decoded)) << bad;
  }
}

TEST(HandOffMessage, TheLaunchTravelsWithTheLink) {
  const std::vector<std::string> argv{"/usr/bin/sorvanehold", "sorvanehold://login?ticket=abc"};
  const std::string token = "47c17de8f1a11aa27c1422561b145b3b";
  const std::string startup_id = "launcher/하늘-1234-host-sorvanehold-0_TIME87654321";
  const struct {
    platform::LaunchActivation launch;
  } cases[] = {{{token, startup_id}}, {{token, ""}}, {{"", startup_id}}, {{"", ""}}};
  for (const auto& c : cases) {
    HandOff decoded;
    ASSERT_TRUE(decode_hand_off(encode_hand_off({argv, "/tmp", c.launch}), decoded));
    EXPECT_EQ(decoded.argv, argv);
    EXPECT_EQ(decoded.launch.activation_token, c.launch.activation_token);
    EXPECT_EQ(decoded.launch.startup_id, c.launch.startup_id);
  }
  // Without a launch the message is the one an older version sends and reads.
  EXPECT_EQ(encode_hand_off({argv, "/tmp"}), R"({"argv":["/usr/bin/sorvanehold","sorvanehold://login?ticket=abc"],)"
                                             R"("cwd":"/tmp"})");
}

// A message from an older start, or with a launch the window system must not get, still hands
// over the link; only the launch is left out.
TEST(HandOffMessage, AnUnusableLaunchLeavesTheHandOff) {
  // Shared argv and cwd fields; each case appends its own extra fields after them.
  const std::string argv = R"("argv":["p","sorvanehold://login?ticket=abc"],"cwd":"/")";
  // Each field is checked on its own: wrong types, empty strings, control characters and text
  // longer than max_launch_text become empty, while text exactly max_launch_text long is kept and
  // unknown keys are ignored.
  const struct {
    std::string extra;
    std::string token;
    std::string startup_id;
  } cases[] = {
      {"", "", ""},
      {R"(,"activation_token":"tok","startup_id":"id_TIME5")", "tok", "id_TIME5"},
      {R"(,"activation_token":5,"startup_id":null)", "", ""},
      {R"(,"activation_token":["tok"],"startup_id":{"a":1})", "", ""},
      {R"(,"activation_token":"","startup_id":"")", "", ""},
      {R"(,"activation_token":"to\nk","startup_id":"id\u0000")", "", ""},
      {R"(,"activation_token":"tok\u007f","startup_id":"a\tb")", "", ""},
      {R"(,"activation_token":")" + std::string(max_launch_text + 1, 't') + R"(","startup_id":")" +
           std::string(max_launch_text, 's') + R"(")",
       "", std::string(max_launch_text, 's')},
      {R"(,"activation_token":"tok","unknown":[1,2])", "tok", ""},
  };
  // Every message must decode with argv intact; only the decoded launch differs from case to case.
  for (const auto& c : cases) {
    HandOff decoded;
    const std::string message = "{" + argv + c.extra + "}";
    ASSERT_TRUE(decode_hand_off(message, decoded)) << message;
    EXPECT_EQ(decoded.argv, (std::vector<std::string>{"p", "sorvanehold://login?ticket=abc"})) << message;
    EXPECT_EQ(decoded.launch.activation_token, c.token) << message;
    EXPECT_EQ(decoded.launch.startup_id, c.startup_id) << message;
  }
  // The sending side leaves out what the running side would refuse.
  HandOff decoded;
  // The encoder drops a token containing a newline and a startup id one character over
  // max_launch_text, so the decoded launch is empty.
  ASSERT_TRUE(decode_hand_off(encode_hand_off({{"p"}, "/", {"a\nb", std::string(max_launch_text + 1, 's')}}), decoded));
  EXPECT_TRUE(decoded.launch.empty());
}

}  // namespace
}  // namespace qb
