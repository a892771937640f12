// A page request through the host's HTTP transfer, first and repeated: on a
// kept connection, and with the server closing every connection (as after an
// idle pause, e.g. the inbox backstop every 2 minutes). Prints wall and CPU
// milliseconds per request as JSON lines for bench/host-fetch.
// Usage: qb_bench_fetch BASE_URL ROUNDS
#include <ctime>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/services/http_transfer.h"

namespace {

double now_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Cost {
  double wall = 0;
  double cpu = 0;
};

Cost one(qb::HttpClientState& state, const qb::UrlScope& scope, const std::string& url) {
  std::atomic<bool> cancelled{false};
  qb::HttpRequest request{"GET", url, {{"Authorization", "Bearer bench"}}, "", false};
  double wall = now_ms(CLOCK_MONOTONIC), cpu = now_ms(CLOCK_PROCESS_CPUTIME_ID);
  qb::HttpResult result = qb::perform_http(request, scope, state, cancelled);
  Cost cost{now_ms(CLOCK_MONOTONIC) - wall, now_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu};
  if (!result.ok || result.status != 200) {
    std::fprintf(stderr, "request %s failed: %s (status %ld)\n", url.c_str(), result.error.c_str(), result.status);
    std::exit(1);
  }
  return cost;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void print(const char* name, const std::vector<Cost>& costs) {
  std::vector<double> wall, cpu;
  for (const Cost& c : costs) {
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
  std::printf("{\"case\":\"%s\",\"wall_ms\":%.3f,\"cpu_ms\":%.3f}\n", name, median(wall), median(cpu));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BASE_URL ROUNDS\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const int rounds = std::max(1, std::atoi(argv[2]));
  char dir[] = "/tmp/qb-bench-fetch-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  qb::HttpClientState state(std::string(dir) + "/cookies");
  qb::UrlScope scope{{nlohmann::json{{"url", base + "/*"}}}, {}};

  print("first", {one(state, scope, base + "/keep")});
  std::vector<Cost> kept, fresh;
  for (int i = 0; i < rounds; ++i) kept.push_back(one(state, scope, base + "/keep"));
  for (int i = 0; i < rounds; ++i) fresh.push_back(one(state, scope, base + "/close"));
  print("repeated_kept", kept);
  print("repeated_new_connection", fresh);
  std::string cleanup = std::string("rm -rf ") + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
