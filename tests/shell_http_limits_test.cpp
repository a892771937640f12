// What the page's HTTP client holds on to: a stalled server ends the request with a network
// error, and answer bodies the page never reads are dropped after a while and capped in total.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/services/http_bodies.h"
#include "shell/services/http_transfer.h"

namespace qb {
namespace {

using namespace std::chrono_literals;

// Accepts every connection and never sends a byte.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    listen(fd_, 16);
    socklen_t len = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(client);
      }
    });
  }
  ~SilentServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (int client : clients_) close(client);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::thread thread_;
};

UrlScope scope_for(const std::string& pattern) { return UrlScope{{nlohmann::json{{"url", pattern}}}, {}}; }

TEST(TransferTimeouts, AServerThatAcceptsAndNeverAnswersEndsTheRequestWithANetworkError) {
  SilentServer server;
  HttpClientState state((std::filesystem::temp_directory_path() / "qb-limits-cookies").string());
  TransferTimeouts quick;
  quick.connect_ms = 1000;
  quick.low_speed_seconds = 1;
  for (const std::string scheme : {"http", "https"}) {
    const std::string base = scheme + "://127.0.0.1:" + std::to_string(server.port());
    HttpRequest request{"GET", base + "/api/chat/unread", {}, "", false};
    UrlScope scope = scope_for(base + "/*");
    std::atomic<bool> cancelled{false};
    auto done = std::async(std::launch::async, [&] { return perform_http(request, scope, state, cancelled, quick); });
    // Without a limit the transfer would wait for good; end it from here so the test can report.
    if (done.wait_for(20s) != std::future_status::ready) {
      cancelled = true;
      done.wait();
      ADD_FAILURE() << scheme << ": the stalled request was still waiting after 20 s";
      continue;
    }
    HttpResult result = done.get();
    EXPECT_FALSE(result.ok) << scheme;
    EXPECT_FALSE(result.error.empty()) << scheme;
    EXPECT_NE(result.error, "request cancelled") << scheme;
  }
  std::filesystem::remove(state.cookie_file());
}

TEST(TransferTimeouts, TheDefaultsBoundConnectAndStall) {
  TransferTimeouts defaults;
  EXPECT_GT(defaults.connect_ms, 0);
  EXPECT_GT(defaults.low_speed_seconds, 0);
  EXPECT_GT(defaults.low_speed_bytes, 0);
  EXPECT_GT(defaults.keepalive_idle_seconds, 0);
}

class HttpBodiesTest : public ::testing::Test {
 protected:
  HttpBodies::Clock::time_point at(std::chrono::milliseconds offset) const { return start_ + offset; }
  HttpBodies bodies_{60s, 100};
  HttpBodies::Clock::time_point start_ = HttpBodies::Clock::now();
};

TEST_F(HttpBodiesTest, ABodyNotReadSoonAfterItsAnswerIsDropped) {
  bodies_.add(1, "unread 401", at(0ms));
  bodies_.add(2, "read in time", at(0ms));
  EXPECT_TRUE(bodies_.read(2, 4, at(59s)).has_value());
  // Any later use of the store drops what has waited too long.
  EXPECT_FALSE(bodies_.read(1, 4, at(61s)).has_value());
  EXPECT_EQ(bodies_.count(), 1u);
  // Reading a chunk counts as use: the partly read body lives on.
  auto rest = bodies_.read(2, 100, at(110s));
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->bytes, " in time");
  EXPECT_TRUE(rest->done);
  EXPECT_EQ(bodies_.count(), 0u);
  EXPECT_EQ(bodies_.total_bytes(), 0u);
}

TEST_F(HttpBodiesTest, TheTotalStaysUnderTheCapDroppingTheBodiesTouchedLongestAgo) {
  bodies_.add(1, std::string(40, 'a'), at(0ms));
  bodies_.add(2, std::string(40, 'b'), at(1ms));
  // The first body is being read, so the second is the one touched longest ago.
  ASSERT_TRUE(bodies_.read(1, 10, at(2ms)).has_value());
  bodies_.add(3, std::string(40, 'c'), at(3ms));
  EXPECT_FALSE(bodies_.read(2, 10, at(4ms)).has_value());
  EXPECT_TRUE(bodies_.read(1, 10, at(4ms)).has_value());
  EXPECT_TRUE(bodies_.read(3, 10, at(4ms)).has_value());
  EXPECT_LE(bodies_.total_bytes(), 100u);

  // A body larger than the cap is kept, alone, so it can still be read.
  bodies_.add(4, std::string(150, 'd'), at(5ms));
  EXPECT_EQ(bodies_.count(), 1u);
  auto whole = bodies_.read(4, 1000, at(6ms));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->bytes.size(), 150u);
}

TEST_F(HttpBodiesTest, ALongSessionOfUnreadAnswersDoesNotGrow) {
  for (std::uint64_t rid = 1; rid <= 10000; ++rid)
    bodies_.add(rid, std::string(30, 'x'), at(std::chrono::milliseconds(rid)));
  EXPECT_LE(bodies_.total_bytes(), 100u);
  EXPECT_LE(bodies_.count(), 3u);
  bodies_.drop(10000);
  bodies_.drop(424242);
  EXPECT_FALSE(bodies_.read(10000, 10, at(10001ms)).has_value());
}

}  // namespace
}  // namespace qb
