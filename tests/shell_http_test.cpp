// The page's HTTP client against a small loopback server: the scope is checked
// before any connection (and at every redirection), bodies come back in
// base64 chunks, and request shapes the page cannot make are refused.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recorded_answer.h"
#include "base/base64.h"
#include "shell/definition/capabilities.h"
#include "shell/services/http.h"

namespace qb {
namespace {

// Answers each connection with respond(request text); counts connections.
class LoopbackServer {
 public:
  // The address is zeroed, so port 0 lets the kernel choose a free loopback port; getsockname then
  // reads which one.
  explicit LoopbackServer(std::function<std::string(const std::string&)> respond) : respond_(std::move(respond)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    listen(fd_, 8);
    socklen_t len = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len);
    port_ = ntohs(address.sin_port);
    // Started last, once fd_ and port_ are set.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // shutdown wakes the blocked accept, which fails and ends serve, so join returns.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }
  std::string last_request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_request_;
  }

 private:
  // Serves one request per connection, one connection at a time, then closes it.
  void serve() {
    while (!stop_) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // Counted on accept, before anything is read, so connections() == 0 proves the client never
      // connected.
      ++connections_;
      std::string request = read_request(client);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last_request_ = request;
      }
      std::string answer = respond_(request);
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(client);
    }
  }
  // Reads until the blank line and then Content-Length more bytes: with the headers ending at 100
  // and Content-Length: 7, it returns once text holds 100 + 4 + 7 = 111 bytes.
  static std::string read_request(int client) {
    std::string text;
    char buffer[4096];
    for (;;) {
      auto end = text.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = 0;
        auto at = text.find("Content-Length: ");
        // The header is matched case-sensitively and only when it appears before the blank line.
        if (at != std::string::npos && at < end) length = std::stoul(text.substr(at + 16));
        if (text.size() >= end + 4 + length) return text;
      }
      ssize_t n = read(client, buffer, sizeof buffer);
      // On close or error it returns whatever has arrived.
      if (n <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }

  std::function<std::string(const std::string&)> respond_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string last_request_;
  std::thread thread_;
};

// Each line in extra must end with CRLF; Connection: close matches serve closing every socket.
std::string answer_with(const std::string& status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         extra + "\r\n" + body;
}

// [[name, value], …] as the page sends it.
nlohmann::json pairs(const std::vector<std::pair<std::string, std::string>>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : list) out.push_back(nlohmann::json::array({name, value}));
  return out;
}

using Result = testing::RecordedAnswer;

class HttpServiceTest : public ::testing::Test {
 protected:
  // The two callables run their work at once on the calling thread, so every handle call has
  // answered by the time it returns.
  HttpServiceTest()
      : cookie_file_(std::filesystem::temp_directory_path() / ("qb-cookies-" + std::to_string(getpid()))),
        // Transfers run inline, so each call has its answer when it returns.
        service_(
            cookie_file_.string(), [](const std::function<void()>& work) { work(); },
            [](const std::function<void()>& task) { task(); }) {}
  // The cookie file name carries the process id, so separate test runs do not share a jar.
  ~HttpServiceTest() override { std::filesystem::remove(cookie_file_); }

  Result call(const std::string& command, const nlohmann::json& args, const UrlScope* scope) {
    Result result;
    service_.handle(command, args, scope, testing::recorder(result));
    return result;
  }

  // fetch + fetch_send + every fetch_read_body; the body comes back decoded.
  Result fetch_all(const nlohmann::json& fetch_args, const UrlScope& scope, std::string* body = nullptr,
                   int* chunks = nullptr) {
    // fetch only registers the request and returns its rid; fetch_send performs it and answers
    // with status, headers, url and bodyRid.
    Result rid = call("fetch", fetch_args, &scope);
    if (!rid.ok) return rid;
    Result sent = call("fetch_send", {{"rid", rid.value}}, &scope);
    if (!sent.ok || !body) return sent;
    body->clear();
    // Capped at 1000 reads, so a body that never reports done cannot loop forever.
    for (int n = 0; n < 1000; ++n) {
      Result part = call("fetch_read_body", {{"rid", sent.value["bodyRid"]}}, &scope);
      EXPECT_TRUE(part.ok) << part.error;
      if (!part.ok) break;
      if (chunks) ++*chunks;
      *body += base64_decode(part.value["chunk"].get<std::string>()).value();
      if (part.value["done"] == true) break;
    }
    return sent;
  }

  static UrlScope scope_for(const std::string& pattern) { return UrlScope{{nlohmann::json{{"url", pattern}}}, {}}; }

  std::filesystem::path cookie_file_;
  HttpService service_;
};

TEST_F(HttpServiceTest, UrlsOutsideTheScopeAreRefusedBeforeAnyConnection) {
  LoopbackServer server([](const std::string&) { return answer_with("200 OK", "reached"); });
  // The program's own HTTP scope: https on the API host and the backend's sub-domains only.
  auto scopes = build_command_scopes(deployment_settings());
  // The entry at index 1 is the HTTP scope.
  const UrlScope& http_scope = scopes.at(1);
  for (const std::string& url :
       std::vector<std::string>{server.base() + "/api/x", "http://localhost:" + std::to_string(server.port()) + "/",
                                "https://127.0.0.1:" + std::to_string(server.port()) + "/", "file:///etc/passwd",
                                "https://update.example/downloads/pc/latest.json", "not a url"}) {
    Result result = call("fetch", {{"method", "GET"}, {"url", url}, {"headers", nlohmann::json::array()}}, &http_scope);
    EXPECT_FALSE(result.ok) << url;
    // The refusal names the URL it refused.
    EXPECT_NE(result.error.find(url), std::string::npos) << result.error;
  }
  // A fetch without any scope is refused too.
  Result no_scope = call("fetch", {{"url", server.base() + "/"}}, nullptr);
  EXPECT_FALSE(no_scope.ok);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpServiceTest, ARequestInScopeComesBackWithStatusHeadersAndBody) {
  LoopbackServer server([](const std::string&) {
    // The non-ASCII body checks that bytes come back unchanged.
    return answer_with("201 Created", "{\"hello\":\"세계\"}", "Content-Type: application/json\r\nX-Trace: a b\r\n");
  });
  UrlScope scope = scope_for(server.base() + "/*");
  std::string body;
  // The request body goes in as base64, and the headers as name-value pairs.
  Result sent = fetch_all({{"method", "POST"},
                           {"url", server.base() + "/api/items"},
                           {"headers", pairs({{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}})},
                           {"body", base64_encode("{\"n\":1}")}},
                          scope, &body);
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_EQ(sent.value["status"], 201);
  EXPECT_EQ(sent.value["statusText"], "Created");
  EXPECT_EQ(sent.value["url"], server.base() + "/api/items");
  EXPECT_NE(
      std::find(sent.value["headers"].begin(), sent.value["headers"].end(), nlohmann::json::array({"X-Trace", "a b"})),
      sent.value["headers"].end())
      << sent.value["headers"].dump();
  EXPECT_EQ(body, "{\"hello\":\"세계\"}");

  std::string request = server.last_request();
  EXPECT_EQ(request.rfind("POST /api/items HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Authorization: Bearer tok\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\n\r\n{\"n\":1}"), std::string::npos);
  // A body held back behind an Expect header would wait for a 100 Continue that this server never
  // sends.
  EXPECT_EQ(request.find("Expect:"), std::string::npos);
}

TEST_F(HttpServiceTest, LargeBodiesArriveWholeInSeveralChunks) {
  // Two full chunks plus 123 bytes take exactly three reads, and i * 7 cut to a char gives bytes
  // of every value, zero included, so base64 must carry binary data intact.
  std::string big(HttpService::chunk_bytes * 2 + 123, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  LoopbackServer server([&](const std::string&) { return answer_with("200 OK", big); });
  UrlScope scope = scope_for(server.base() + "/*");
  std::string body;
  int chunks = 0;
  Result sent = fetch_all({{"url", server.base() + "/blob"}}, scope, &body, &chunks);
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_EQ(chunks, 3);
  EXPECT_EQ(body, big);
  // A finished body is gone.
  EXPECT_FALSE(call("fetch_read_body", {{"rid", sent.value["bodyRid"]}}, &scope).ok);
}

TEST_F(HttpServiceTest, AnswersWithoutABodyLeaveNothingBehind) {
  // A 204 with no body leaves no body to read under bodyRid.
  LoopbackServer server([](const std::string&) { return "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"; });
  UrlScope scope = scope_for(server.base() + "/*");
  Result sent = fetch_all({{"method", "DELETE"}, {"url", server.base() + "/item"}}, scope);
  ASSERT_TRUE(sent.ok) << sent.error;
  EXPECT_EQ(sent.value["status"], 204);
  EXPECT_FALSE(call("fetch_read_body", {{"rid", sent.value["bodyRid"]}}, &scope).ok);
}

TEST_F(HttpServiceTest, RedirectionsAreFollowedOnlyInsideTheScope) {
  LoopbackServer outside([](const std::string&) { return answer_with("200 OK", "outside"); });
  // Routes by request line: GET /away redirects to the other server, POST /moved gets a 303 with a
  // relative Location, and anything else echoes its own method.
  LoopbackServer server([&](const std::string& request) {
    if (request.rfind("GET /away", 0) == 0)
      return answer_with("302 Found", "", "Location: " + outside.base() + "/stolen\r\n");
    if (request.rfind("POST /moved", 0) == 0) return answer_with("303 See Other", "", "Location: /landing\r\n");
    return answer_with("200 OK", request.substr(0, request.find(' ')));
  });
  UrlScope scope = scope_for(server.base() + "/*");

  Result away = fetch_all({{"url", server.base() + "/away"}}, scope);
  EXPECT_FALSE(away.ok);
  // The redirection target is checked against the scope before any connection, and the error names
  // it.
  EXPECT_NE(away.error.find(outside.base()), std::string::npos) << away.error;
  EXPECT_EQ(outside.connections(), 0);

  std::string body;
  Result moved =
      fetch_all({{"method", "POST"}, {"url", server.base() + "/moved"}, {"body", base64_encode("x")}}, scope, &body);
  ASSERT_TRUE(moved.ok) << moved.error;
  // The reported url is where the redirections ended, not where the request began.
  EXPECT_EQ(moved.value["url"], server.base() + "/landing");
  EXPECT_EQ(body, "GET");  // 303 turns the POST into a GET
}

TEST_F(HttpServiceTest, RequestShapesThePageCannotMakeAreRefused) {
  LoopbackServer server([](const std::string&) { return answer_with("200 OK", ""); });
  UrlScope scope = scope_for(server.base() + "/*");
  const std::string url = server.base() + "/";
  const std::vector<nlohmann::json> bad = {
      {{"url", url}, {"headers", pairs({{"X-A", "1\r\nX-Injected: 2"}})}},
      {{"url", url}, {"headers", pairs({{"X-A", "1\nX-Injected: 2"}})}},
      {{"url", url}, {"headers", pairs({{"Bad Name", "1"}})}},
      {{"url", url}, {"headers", pairs({{"X-A:", "1"}})}},
      {{"url", url}, {"headers", pairs({{"", "1"}})}},
      {{"url", url}, {"headers", "X-A: 1"}},
      {{"url", url}, {"headers", nlohmann::json::array({nlohmann::json::array({"only-name"})})}},
      {{"url", url}, {"method", "GET /x HTTP/1.1\r\n"}},
      {{"url", url}, {"body", "***not base64***"}},
      {{"url", 5}},
  };
  for (const auto& args : bad) {
    Result result = call("fetch", args, &scope);
    EXPECT_FALSE(result.ok) << args.dump();
  }
  // Every bad shape is refused before any connection.
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpServiceTest, CancelledAndUnknownRequestsAreNeverSent) {
  LoopbackServer server([](const std::string&) { return answer_with("200 OK", ""); });
  UrlScope scope = scope_for(server.base() + "/*");
  // fetch has only registered the request, so cancelling it here comes before any connection.
  Result rid = call("fetch", {{"url", server.base() + "/"}}, &scope);
  ASSERT_TRUE(rid.ok);
  EXPECT_TRUE(call("fetch_cancel", {{"rid", rid.value}}, &scope).ok);
  EXPECT_FALSE(call("fetch_send", {{"rid", rid.value}}, &scope).ok);
  // An unknown rid is refused, as is a rid sent as a string.
  EXPECT_FALSE(call("fetch_send", {{"rid", 999}}, &scope).ok);
  EXPECT_FALSE(call("fetch_send", {{"rid", "1"}}, &scope).ok);
  // Cancelling a body that does not exist still succeeds.
  EXPECT_TRUE(call("fetch_cancel_body", {{"rid", 12345}}, &scope).ok);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpServiceTest, ATransportFailureIsAnErrorNotAStatus) {
  int port = 0;
  {
    // The server is built and destroyed in this block, so nothing of this test listens on the port
    // any more.
    LoopbackServer closed([](const std::string&) { return std::string(); });
    port = closed.port();
  }
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  UrlScope scope = scope_for(base + "/*");
  Result sent = fetch_all({{"url", base + "/"}}, scope);
  // A failed connection comes back as an error with text, not as an HTTP status.
  EXPECT_FALSE(sent.ok);
  EXPECT_FALSE(sent.error.empty());
}

// Transfers reuse their handles (for the parsed CA store): nothing of one
// request may reach the next, and cookies still reach the jar at once. The
// jar is written only after an answer that set cookies.
TEST(HttpTransfer, AReusedHandleCarriesNothingOfThePreviousRequest) {
  std::vector<std::string> seen;
  // seen is filled on the server thread and read here, so both sides take the lock.
  std::mutex lock;
  LoopbackServer server([&](const std::string& request) {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(request);
    // The first answer sets a cookie, the third sets one under a lowercase header name, and the
    // second sets none.
    if (seen.size() == 1) return answer_with("200 OK", "one", "Set-Cookie: kept=yes; Path=/\r\n");
    if (seen.size() == 3) return answer_with("200 OK", "three", "set-cookie: later=too; Path=/\r\n");
    return answer_with("200 OK", "two");
  });
  auto jar = std::filesystem::temp_directory_path() / ("qb-reuse-" + std::to_string(getpid()));
  // Begins with no jar file, so the file can only come from this test's transfers.
  std::filesystem::remove(jar);
  HttpClientState state(jar.string());
  UrlScope scope{{nlohmann::json{{"url", server.base() + "/*"}}}, {}};
  std::atomic<bool> cancelled{false};

  HttpResult first =
      perform_http({"POST", server.base() + "/a", {{"X-One", "1"}}, "body-one", true}, scope, state, cancelled);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.body, "one");
  auto stored = [&] {
    std::ifstream in(jar);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(stored().find("kept"), std::string::npos) << "the cookie jar is written after the transfer";
  // The file is removed so the next steps can show whether the jar gets written again.
  std::filesystem::remove(jar);

  HttpResult second = perform_http({"GET", server.base() + "/b", {}, "", false}, scope, state, cancelled);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.body, "two");
  // An answer that set no cookie does not write the jar.
  EXPECT_FALSE(std::filesystem::exists(jar)) << "an answer without cookies leaves the jar file alone";

  HttpResult third = perform_http({"GET", server.base() + "/c", {}, "", false}, scope, state, cancelled);
  ASSERT_TRUE(third.ok) << third.error;
  // After the third answer the whole jar is written again, kept included, even though its file was
  // deleted.
  EXPECT_NE(stored().find("kept"), std::string::npos) << "the whole jar is written again";
  EXPECT_NE(stored().find("later"), std::string::npos);

  std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(seen.size(), 3u);
  // The second request travels over the reused handle yet carries none of the first request's
  // header or body, while the cookie set by the first answer is sent.
  EXPECT_EQ(seen[1].rfind("GET /b ", 0), 0u) << seen[1];
  EXPECT_EQ(seen[1].find("X-One"), std::string::npos) << seen[1];
  EXPECT_EQ(seen[1].find("body-one"), std::string::npos) << seen[1];
  EXPECT_NE(seen[1].find("Cookie: kept=yes"), std::string::npos) << seen[1];
  std::filesystem::remove(jar);
}

}  // namespace
}  // namespace qb
