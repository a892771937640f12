// Page -> host -> page round trips through the real bridge: the host's window
// and web view, the internals script, the command bridge with the program's
// authority and the native dispatcher answering system_idle_seconds. The page
// makes 1,000 sequential calls; since each starts when the previous answer
// arrived, the gap between two arrivals at the host is one whole round trip
// (the page's own timer is too coarse for this).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/dispatch.h"
#include "platform/main_loop.h"
#include "platform/main_window.h"
#include "shell/bridge.h"
#include "shell/definition/capabilities.h"
#include "shell/internals_script.h"

namespace {

const char page[] = R"HTML(<!DOCTYPE html><html><head><meta charset="UTF-8"><title>bench</title>
<script type="module">
const qb = window.__QB_INTERNALS__;
for (let i = 0; i < 50; i++) await qb.invoke('system_idle_seconds', {});
await qb.invoke('bench_start', {});
const start = performance.now();
for (let i = 0; i < 1000; i++) await qb.invoke('system_idle_seconds', {});
await qb.invoke('bench_result', { totalMs: performance.now() - start });
</script></head><body></body></html>)HTML";

// Only what system_idle_seconds reaches; the rest is never called here.
class BenchHost : public qb::NativeHost {
 public:
  std::string app_identifier() override { return "kr.sorvanehold.desktopchat"; }
  qb::SecretStore& secret_store() override { throw std::logic_error("unused"); }
  qb::Clipboard& clipboard() override { throw std::logic_error("unused"); }
  qb::platform::MainWindow* main_window() override { return nullptr; }
  const qb::RgbaImage* default_window_icon() override { return nullptr; }
  qb::TrayIcon* tray_icon() override { return nullptr; }
  std::optional<double> idle_seconds() override { return std::nullopt; }
  std::optional<std::vector<std::string>> link_schemes() override { return std::nullopt; }
  void replace_current_links_and_emit(const std::vector<std::string>&) override {}
  void run_on_worker(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { qb::platform::post_to_main(std::move(task)); }
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  std::size_t index = static_cast<std::size_t>(p * (values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main() {
  if (!qb::platform::init_ui(nullptr, nullptr)) return 1;
  qb::PermissionManifests manifests = qb::build_permission_manifests();
  auto capabilities = qb::build_resolved_capabilities(manifests, qb::build_command_scopes(qb::deployment_settings()));
  qb::RuntimeAuthority authority(std::move(manifests), std::move(capabilities));
  BenchHost host;
  int exit_code = 1;
  bool measuring = false;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  qb::CommandBridge bridge(authority, "qb://localhost", [&](std::string name, nlohmann::json args, qb::Responder r) {
    if (name == "bench_start" || (measuring && name == "system_idle_seconds")) {
      measuring = true;
      arrivals.push_back(std::chrono::steady_clock::now());
    }
    if (name == "bench_start") {
      r.resolve(nullptr);
      return true;
    }
    if (name == "bench_result") {
      arrivals.push_back(std::chrono::steady_clock::now());
      std::vector<double> times;
      for (std::size_t i = 1; i < arrivals.size(); ++i)
        times.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
      std::printf("system_idle_seconds round trips: %zu, median %.3f ms, p99 %.3f ms, page-timed mean %.3f ms "
                  "(goal: median <= 0.2 ms)\n",
                  times.size(), percentile(times, 0.5), percentile(times, 0.99),
                  args["totalMs"].get<double>() / 1000.0);
      exit_code = 0;
      r.resolve(nullptr);
      qb::platform::quit_main_loop();
      return true;
    }
    qb::NativeRequest request{std::move(name), std::move(args), std::move(r)};
    return qb::dispatch_native_command(host, std::move(request));
  });

  qb::platform::MainWindowOptions options;
  options.title = "bench";
  options.width = 420;
  options.height = 760;
  options.scheme = "qb";
  options.start_path = "/index.html";
  options.data_dir = "/tmp/qb-bench-roundtrip/data";
  options.cache_dir = "/tmp/qb-bench-roundtrip/cache";
  options.internals_script = qb::internals_script();
  qb::platform::MainWindowCallbacks callbacks;
  callbacks.serve_file = [](const std::string&) {
    return std::optional<qb::platform::ServedFile>(qb::platform::ServedFile{page, "text/html"});
  };
  callbacks.on_command = [&](std::string message, std::string uri, qb::platform::CommandReply reply) {
    bridge.handle(message, uri, qb::window_responder(std::move(reply)));
  };
  auto window = qb::platform::create_main_window(options, std::move(callbacks));
  qb::platform::post_to_main_after(60000, [] {
    std::fprintf(stderr, "round-trip bench timed out\n");
    qb::platform::quit_main_loop();
  });
  qb::platform::run_main_loop();
  return exit_code;
}
