// Page -> host -> page round trips through the real bridge (the host's window
// and web view, the internals script, the command bridge with the program's
// authority and the native dispatcher answering system_idle_seconds) against a
// bare WebKit view whose script-message handler answers at once, in one run:
// rounds of 250 sequential calls, taking turns. Since each call starts when
// the previous answer arrived, the gap between two arrivals at the native side
// is one whole round trip (the page's own timer is too coarse for this).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/dispatch.h"
#include "platform/main_loop.h"
#include "platform/main_window.h"
#include "shell/bridge.h"
#include "shell/definition/capabilities.h"
#include "shell/internals_script.h"

namespace {

constexpr int kRounds = 20;
constexpr int kCalls = 250;

// Each page warms up, then asks for its turn; a turn answered true is one round.
const char host_page[] = R"HTML(<!DOCTYPE html><html><head><meta charset="UTF-8"><title>bench</title>
<script type="module">
const qb = window.__QB_INTERNALS__;
for (let i = 0; i < 50; i++) await qb.invoke('system_idle_seconds', {});
while (await qb.invoke('bench_turn', {})) {
  for (let i = 0; i < 250; i++) await qb.invoke('system_idle_seconds', {});
}
</script></head><body></body></html>)HTML";

const char bare_page[] = R"HTML(<!DOCTYPE html><html><head><meta charset="UTF-8"><title>bare</title>
<script type="module">
const post = (cmd) => window.webkit.messageHandlers.bare.postMessage({ cmd, args: {} });
for (let i = 0; i < 50; i++) await post('system_idle_seconds');
while (await post('turn')) {
  for (let i = 0; i < 250; i++) await post('system_idle_seconds');
}
</script></head><body></body></html>)HTML";

using Clock = std::chrono::steady_clock;

// The gaps between arrivals at one side, within its rounds.
struct Side {
  std::vector<std::vector<double>> rounds;
  std::optional<Clock::time_point> last;
  void arrived() {
    auto now = Clock::now();
    if (last) rounds.back().push_back(std::chrono::duration<double, std::milli>(now - *last).count());
    last = now;
  }
  std::vector<double> all() const {
    std::vector<double> out;
    for (const auto& r : rounds) out.insert(out.end(), r.begin(), r.end());
    return out;
  }
};

// Hands the turn from one side to the other until each has had its rounds.
class Turns {
 public:
  using Grant = std::function<void(bool)>;
  void wait(int side, Grant grant) {
    Side& s = sides[side];
    if (s.last) s.arrived();  // the end of its round
    s.last.reset();
    held_[side] = std::move(grant);
    if (held_[0] && held_[1]) next(side == 0 ? 1 : 0);
  }
  bool measuring(int side) const { return running_ == side; }
  Side sides[2];
  bool finished = false;

 private:
  void next(int side) {
    running_ = -1;
    if (static_cast<int>(sides[side].rounds.size()) == kRounds) {
      finished = true;
      for (auto& grant : held_) std::exchange(grant, nullptr)(false);
      qb::platform::quit_main_loop();
      return;
    }
    sides[side].rounds.emplace_back();
    running_ = side;
    std::exchange(held_[side], nullptr)(true);
  }
  Grant held_[2];
  int running_ = -1;
};

Turns turns;

void on_bare_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* cmd = jsc_value_object_get_property(value, "cmd");
  char* text = jsc_value_to_string(cmd);
  bool turn = g_strcmp0(text, "turn") == 0;
  g_free(text);
  g_object_unref(cmd);
  JSCContext* context = jsc_value_get_context(value);
  if (!turn) {
    if (turns.measuring(1)) turns.sides[1].arrived();
    JSCValue* answer = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return;
  }
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  turns.wait(1, [reply, context](bool go) {
    JSCValue* answer = jsc_value_new_boolean(context, go);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

void serve_bare(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(bare_page, sizeof bare_page - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof bare_page - 1, "text/html");
  g_object_unref(stream);
}

// The reference: the least a page needs to send the same message and get an answer.
GtkWidget* bare_window() {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve_bare, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_bare_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  return window;
}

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
  void run_on_secret_thread(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { qb::platform::post_to_main(std::move(task)); }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
  return values[index];
}

}  // namespace

int main() {
  if (!qb::platform::init_ui(nullptr, nullptr)) return 1;
  qb::PermissionManifests manifests = qb::build_permission_manifests();
  auto capabilities = qb::build_resolved_capabilities(manifests, qb::build_command_scopes(qb::deployment_settings()));
  qb::RuntimeAuthority authority(std::move(manifests), std::move(capabilities));
  BenchHost host;
  qb::CommandBridge bridge(authority, "qb://localhost", [&](std::string name, nlohmann::json args, qb::Responder r) {
    if (name == "bench_turn") {
      turns.wait(0, [r](bool go) { r.resolve(go); });
      return true;
    }
    if (name == "system_idle_seconds" && turns.measuring(0)) turns.sides[0].arrived();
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
    return std::optional<qb::platform::ServedFile>(qb::platform::ServedFile{host_page, "text/html"});
  };
  // The host's own share of a round trip: the bridge from the message to its answer handed back.
  std::vector<double> own;
  callbacks.on_command = [&](std::string message, const std::string& uri, qb::platform::CommandReply reply) {
    const bool timed = turns.measuring(0);
    const auto start = Clock::now();
    bridge.handle(std::move(message), uri, qb::window_responder(std::move(reply)));
    if (timed) own.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  };
  auto window = qb::platform::create_main_window(options, std::move(callbacks));
  GtkWidget* reference = bare_window();
  qb::platform::post_to_main_after(120000, [] {
    std::fprintf(stderr, "round-trip bench timed out\n");
    qb::platform::quit_main_loop();
  });
  qb::platform::run_main_loop();
  gtk_widget_destroy(reference);
  if (!turns.finished) return 1;
  const std::vector<double> ours = turns.sides[0].all(), bare = turns.sides[1].all();
  const double ours_median = percentile(ours, 0.5), bare_median = percentile(bare, 0.5);
  // Round by round, each against the other's round next to it: load that changes during the
  // run weighs on both alike.
  std::vector<double> paired;
  for (int i = 0; i < kRounds; ++i) {
    double b = percentile(turns.sides[1].rounds[i], 0.5);
    if (b > 0) paired.push_back(percentile(turns.sides[0].rounds[i], 0.5) / b);
  }
  std::printf("round trips: %d rounds of %d each, taking turns\n", kRounds, kCalls);
  std::printf("host bridge (system_idle_seconds): median %.3f ms, p99 %.3f ms (%zu calls)\n", ours_median,
              percentile(ours, 0.99), ours.size());
  std::printf("bare script-message handler:       median %.3f ms, p99 %.3f ms (%zu calls)\n", bare_median,
              percentile(bare, 0.99), bare.size());
  std::printf("of which the host's bridge and command: median %.1f us\n", percentile(own, 0.5));
  std::printf("ratio of medians %.2f; median of the round-by-round ratios %.2f (goal <= 1.1)\n",
              bare_median > 0 ? ours_median / bare_median : 0.0, percentile(paired, 0.5));
  return 0;
}
