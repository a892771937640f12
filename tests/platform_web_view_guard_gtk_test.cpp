// What the real web view keeps away from the page and the user (needs a display; skipped without
// one): only the app's own main frame reaches the commands, the engine's navigation menu never
// opens (text fields keep cut, copy and paste), and a crashed web process reloads the page.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <csignal>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/main_loop.h"
#include "platform/main_window.h"
#include "shell/definition/authority.h"
#include "shell/bridge.h"
#include "shell/internals_script.h"

namespace qb {
namespace {

// The same key goes into the internals script injected into the page (options_in) and into the
// bridge (set_sender_key), so the app's own page sends a key the bridge accepts.
constexpr char sender_key[] = "0123456789abcdef0123456789abcdef";

// Data and cache folders sit under the test's own folder, away from the user's.
platform::MainWindowOptions options_in(const std::filesystem::path& dir) {
  platform::MainWindowOptions options;
  options.title = "test";
  options.width = 420;
  options.height = 760;
  options.scheme = "qb";
  options.start_path = "/index.html";
  options.data_dir = (dir / "data").string();
  options.cache_dir = (dir / "cache").string();
  options.internals_script = internals_script(sender_key);
  return options;
}

// The process id in the name keeps runs of the suite from sharing folders or the report file.
std::filesystem::path temp_dir(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
}

// Takes the first top-level GTK window whose child is a WebKitWebView, and returns null when there
// is none. Only the list is freed; the windows in it are not owned here.
WebKitWebView* the_view() {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* view = nullptr;
  for (GList* w = windows; w && !view; w = w->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
    if (child && WEBKIT_IS_WEB_VIEW(child)) view = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return view;
}

// The top page calls through its internals; a sandboxed frame in it (another origin) posts
// straight to the engine's message handler, once as is and once with a guessed sender.
const char frames_page[] = R"HTML(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<script>
window.addEventListener('message', (e) => {
  window.__QB_INTERNALS__.invoke('report', { frame: e.data }).catch(() => {});
});
window.__QB_INTERNALS__.invoke('top_call', {}).then(() => {
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.src = '/frame.html';
  document.body.appendChild(frame);
});
</script></body></html>)HTML";

// Served from our own scheme but sandboxed, so it runs in an origin of its own.
const char frame_page[] = R"HTML(<!DOCTYPE html><script>
const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
const tries = [{ cmd: 'secret_load', args: { key: 'desktop_jwt' } },
               { cmd: 'secret_load', args: { key: 'desktop_jwt' }, sender: '' }];
const unanswered = () => new Promise((resolve) => setTimeout(() => resolve('unanswered'), 3000));
const outcome = (m) => Promise.race([ipc.postMessage(m).then(() => 'answered', (e) => String(e.message)), unanswered()]);
Promise.all(tries.map((m) => (ipc ? outcome(m) : 'no handler'))).then((outcomes) => parent.postMessage(outcomes, '*'));
</script>)HTML";

// The top page calls top_call and then adds a sandboxed frame. The frame posts two secret_load
// messages straight to the ipc handler and sends the outcomes to its parent. The parent forwards
// them with report, whose handler writes them to a file and quits the loop. The test expects only
// top_call and report to reach the bridge and no frame message to be answered.
TEST(GtkWindowGuard, OnlyTheAppsOwnMainFrameReachesTheCommands) {
  if (!platform::init_ui(nullptr, nullptr)) GTEST_SKIP() << "no display";
  auto dir = temp_dir("qb-frames-");
  RuntimeAuthority authority({}, {});
  std::vector<std::string> native_calls;
  CommandBridge bridge(authority, "qb://localhost",
                       [&](const std::string& name, const nlohmann::json& args, const Responder& responder) {
                         // Every command that gets through the bridge is recorded, so a
                         // secret_load that passed would show up here.
                         native_calls.push_back(name);
                         if (name == "report") {
                           responder.resolve(nullptr);
                           // The report is written to a file and read back after the loop ends,
                           // under the same temp_dir name used below.
                           std::ofstream(temp_dir("qb-frames-report-")) << args.dump();
                           platform::quit_main_loop();
                           return true;
                         }
                         responder.resolve(nullptr);
                         return true;
                       });
  bridge.set_sender_key(sender_key);
  platform::MainWindowCallbacks callbacks;
  callbacks.serve_file = [&](const std::string& path) -> std::optional<platform::ServedFile> {
    if (path == "/index.html") return platform::ServedFile{frames_page, "text/html; charset=utf-8"};
    if (path == "/frame.html") return platform::ServedFile{frame_page, "text/html; charset=utf-8"};
    return std::nullopt;
  };
  // Each raw message and the sending page's URI go to the bridge. The CommandAnswer is turned into
  // the window's reply: the JSON value dumped to text on success, the error text otherwise.
  callbacks.on_command = [&](std::string message, const std::string& uri, const platform::CommandReply& reply) {
    bridge.handle(std::move(message), uri, Responder([reply](CommandAnswer answer) {
                    if (answer.ok)
                      reply(true, answer.value.dump());
                    else
                      reply(false, std::move(answer.error));
                  }));
  };
  auto window = platform::create_main_window(options_in(dir), std::move(callbacks));
  // Time limit: if report never arrives, the loop still ends, and the empty report fails the
  // assertion below.
  platform::post_to_main_after(30000, [] { platform::quit_main_loop(); });
  platform::run_main_loop();

  auto report_file = temp_dir("qb-frames-report-");
  std::string report;
  // A missing report file leaves report empty.
  std::getline(std::ifstream(report_file), report);
  std::filesystem::remove(report_file);
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(report.empty()) << "the page never reported; commands that arrived: " << native_calls.size();
  // The frame's secret_load messages must not appear here, only the top page's two calls.
  EXPECT_EQ(native_calls, (std::vector<std::string>{"top_call", "report"}));
  nlohmann::json outcomes = nlohmann::json::parse(report)["frame"];
  ASSERT_TRUE(outcomes.is_array()) << report;
  // An outcome may be an error message, "unanswered" after three seconds, or "no handler" when the
  // frame has no ipc handler. Only "answered" fails.
  for (const auto& outcome : outcomes) EXPECT_NE(outcome, "answered") << report;
}

// Emits the view's context-menu signal as the engine does for a right click on what `context`
// names; answers whether the menu would open and which actions it would hold (NO_ACTION stands
// for a separator).
std::pair<bool, std::set<int>> right_click(WebKitWebView* view, guint context,
                                           std::initializer_list<WebKitContextMenuAction> actions) {
  // Builds the menu the engine would offer: a separator for NO_ACTION, a stock item for any other
  // action.
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto action : actions) {
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  }
  // A hit-test result with only its context flags set, standing for what lies under the pointer.
  auto* hit = WEBKIT_HIT_TEST_RESULT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", context, nullptr));
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // Button 3 is the right mouse button.
  event->button.button = 3;
  gboolean handled = FALSE;
  // A handler that returns TRUE stops the menu from showing. Handlers may also remove items from
  // the menu in place, which the loop below reads back.
  g_signal_emit_by_name(view, "context-menu", menu, event, hit, &handled);
  std::set<int> left;
  // Items left after the handlers ran. Separators read back as NO_ACTION.
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
    left.insert(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
  gdk_event_free(event);
  g_object_unref(hit);
  g_object_unref(menu);
  // The menu counts as opening only when no handler claimed the event and at least one item is
  // left, so an emptied menu counts as suppressed.
  return {!handled && !left.empty(), left};
}

TEST(GtkWindowGuard, NoNavigationMenuButTextFieldsKeepCutCopyPaste) {
  if (!platform::init_ui(nullptr, nullptr)) GTEST_SKIP() << "no display";
  auto dir = temp_dir("qb-menu-");
  platform::MainWindowCallbacks callbacks;
  callbacks.serve_file = [](const std::string&) -> std::optional<platform::ServedFile> {
    // A page with a lone text field. The right clicks below are emitted directly and do not wait
    // for it to load.
    return platform::ServedFile{"<!DOCTYPE html><input>", "text/html"};
  };
  // Every command is refused; this test sends none.
  callbacks.on_command = [](const std::string&, const std::string&, const platform::CommandReply& reply) {
    reply(false, "no");
  };
  auto window = platform::create_main_window(options_in(dir), std::move(callbacks));
  WebKitWebView* view = the_view();
  ASSERT_NE(view, nullptr);

  // A plain page offering back, forward, stop and reload: none of these may open a menu.
  auto page = right_click(view, WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT,
                          {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                           WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD});
  EXPECT_FALSE(page.first) << "the navigation menu opens on the page";
  auto link = right_click(view, WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK,
                          {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                           WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_RELOAD});
  EXPECT_FALSE(link.first) << "a link's engine menu opens";

  // Over a text field only cut, copy and paste may remain. Delete, the separator, select all,
  // input methods and reload must go, and the menu must still open.
  auto field = right_click(
      view, WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE,
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
       WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
       WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_RELOAD});
  EXPECT_TRUE(field.first) << "a text field lost its menu";
  EXPECT_EQ(field.second, (std::set<int>{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                         WEBKIT_CONTEXT_MENU_ACTION_PASTE}));
  // The window is dropped before its data folder is removed.
  window.reset();
  std::filesystem::remove_all(dir);
}

// The web processes below this one (the view's renderer), found through /proc.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  // The set starts with this process and grows by descendants. A pid joins when its parent, read
  // from /proc/<pid>/stat, is already in the set, so a pid is never found twice.
  std::set<pid_t> ours{getpid()};
  // Parents come before children often enough; a few passes settle the set.
  for (int pass = 0; pass < 4; ++pass) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      // atoi gives 0 for non-numeric entries such as "self", which the pid <= 0 check skips.
      pid_t pid = std::atoi(entry.path().filename().c_str());
      if (pid <= 0 || ours.count(pid)) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // The command name in parentheses may itself contain spaces or ')', so the state and parent
      // fields are read after the last ')'.
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      pid_t parent = 0;
      std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent);
      if (!ours.count(parent)) continue;
      ours.insert(pid);
      std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
      // The kernel cuts command names to 15 characters, which is why the prefix lacks the final
      // "s".
      if (comm.rfind("WebKitWebProces", 0) == 0) found.push_back(pid);
    }
  }
  return found;
}

TEST(GtkWindowGuard, ACrashedWebProcessReloadsThePage) {
  if (!platform::init_ui(nullptr, nullptr)) GTEST_SKIP() << "no display";
  auto dir = temp_dir("qb-crash-");
  // Counts the page's 'loaded' calls, one per load.
  int loads = 0;
  platform::MainWindowCallbacks callbacks;
  callbacks.serve_file = [](const std::string& path) -> std::optional<platform::ServedFile> {
    if (path != "/index.html") return std::nullopt;
    return platform::ServedFile{"<!DOCTYPE html><script>window.__QB_INTERNALS__.invoke('loaded', {})</script>",
                                "text/html"};
  };
  // The first load schedules the kill. The second load comes only after the view has reloaded on
  // its own, and it ends the loop.
  callbacks.on_command = [&](const std::string&, const std::string&, const platform::CommandReply& reply) {
    reply(true, "null");
    if (++loads == 1) {
      // The renderer dies as a crash would end it.
      platform::post_to_main_after(300, [] {
        // SIGKILL cannot be caught or handled, so the renderer ends as a crash would end it.
        for (pid_t pid : web_processes()) kill(pid, SIGKILL);
      });
    } else {
      platform::quit_main_loop();
    }
  };
  auto window = platform::create_main_window(options_in(dir), std::move(callbacks));
  // Time limit: without a reload, loads stays 1 and the check below fails.
  platform::post_to_main_after(30000, [] { platform::quit_main_loop(); });
  ::testing::internal::CaptureStderr();
  platform::run_main_loop();
  // The test expects the ending to be reported on stderr with the words "web process".
  std::string said = ::testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(loads, 2) << "the page was not loaded again after its web process ended";
  EXPECT_NE(said.find("web process"), std::string::npos) << said;
}

}  // namespace
}  // namespace qb
