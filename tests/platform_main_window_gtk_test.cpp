// The real window and web view (needs a display; skipped without one): the
// page's files come from our scheme with their types, events from the host
// arrive intact, and the page can neither leave our origin nor open windows.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/main_loop.h"
#include "platform/main_window.h"
#include "shell/internals_script.h"

namespace qb {
namespace {

const char page_html[] = R"HTML(<!DOCTYPE html><html><head><meta charset="UTF-8">
<script type="module" crossorigin src="/assets/probe.js"></script></head><body></body></html>)HTML";

// Navigation and window targets point at a loopback listener: any attempt to
// leave our origin would show up there as a connection.
const char probe_js_template[] = R"JS(
const qb = window.__QB_INTERNALS__;
const results = { secure: window.isSecureContext, origin: location.origin };
results.missing = (await fetch('/missing')).status;
results.opened = window.open('http://127.0.0.1:PORT/window') !== null;
qb.listen('probe', async (payload) => {
  results.payload = payload;
  await qb.invoke('results', results);
  location.href = 'http://127.0.0.1:PORT/elsewhere';
  setTimeout(() => qb.invoke('still_here', { href: location.href }), 700);
});
try {
  await qb.invoke('refuse_me', {});
} catch (err) {
  results.rejection = err instanceof Error ? err.message : String(err);
}
await qb.invoke('ready', {});
)JS";

const nlohmann::json tricky = {
    {"quote", "\"'`"},
    {"close", "</script><script>throw 1</script>"},
    {"separators", "a\u2028b\u2029c"},
    {"text", "하늘별 😀"},
};

TEST(GtkMainWindow, ServesOurFilesDeliversEventsAndStaysOnOurOrigin) {
  if (!platform::init_ui(nullptr, nullptr)) GTEST_SKIP() << "no display";
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::string probe_js = probe_js_template;
  for (auto at = probe_js.find("PORT"); at != std::string::npos; at = probe_js.find("PORT"))
    probe_js.replace(at, 4, std::to_string(ntohs(address.sin_port)));

  auto dir = std::filesystem::temp_directory_path() / ("qb-window-" + std::to_string(getpid()));
  platform::MainWindowOptions options;
  options.title = "test";
  options.width = 420;
  options.height = 760;
  options.min_width = 360;
  options.min_height = 600;
  options.scheme = "qb";
  options.start_path = "/index.html";
  options.data_dir = (dir / "data").string();
  options.cache_dir = (dir / "cache").string();
  options.internals_script = internals_script();

  nlohmann::json results;
  std::optional<std::string> still_here_uri;
  std::vector<std::string> requested;
  platform::MainWindow* window = nullptr;
  platform::MainWindowCallbacks callbacks;
  callbacks.serve_file = [&](const std::string& path) -> std::optional<platform::ServedFile> {
    requested.push_back(path);
    if (path == "/index.html") return platform::ServedFile{page_html, "text/html; charset=utf-8"};
    if (path == "/assets/probe.js") return platform::ServedFile{probe_js, "text/javascript"};
    return std::nullopt;
  };
  callbacks.on_command = [&](const std::string& message, const std::string& uri, const platform::CommandReply& reply) {
    nlohmann::json request = nlohmann::json::parse(message);
    std::string cmd = request["cmd"];
    if (cmd == "refuse_me") {
      reply(false, "Command refuse_me not found");
    } else if (cmd == "ready") {
      reply(true, "null");
      window->evaluate_script(event_dispatch_script("probe", tricky));
    } else if (cmd == "results") {
      results = request["args"];
      reply(true, "{\"ok\":true}");
    } else if (cmd == "still_here") {
      still_here_uri = uri;
      reply(true, "null");
      platform::quit_main_loop();
    } else {
      reply(false, "unexpected");
    }
  };
  auto created = platform::create_main_window(options, std::move(callbacks));
  window = created.get();
  platform::post_to_main_after(30000, [] { platform::quit_main_loop(); });
  platform::run_main_loop();
  std::filesystem::remove_all(dir);

  ASSERT_FALSE(results.is_null()) << "the page never reported";
  EXPECT_EQ(results["origin"], "qb://localhost");
  EXPECT_EQ(results["secure"], true);
  EXPECT_EQ(results["missing"], 404);
  EXPECT_EQ(results["opened"], false);
  EXPECT_EQ(results["rejection"], "Command refuse_me not found");
  EXPECT_EQ(results["payload"], tricky);
  ASSERT_TRUE(still_here_uri.has_value()) << "the page left our origin";
  EXPECT_EQ(still_here_uri->rfind("qb://localhost/", 0), 0u) << *still_here_uri;
  EXPECT_EQ(requested.front(), "/index.html");
  pollfd pending{listener, POLLIN, 0};
  EXPECT_EQ(poll(&pending, 1, 0), 0) << "the view connected to a page outside our origin";
  close(listener);
}

}  // namespace
}  // namespace qb
