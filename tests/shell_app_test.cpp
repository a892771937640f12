// The application object and the start-up routine with a fake platform window:
// services in their order before the display, the window from the definition,
// the set-up step once the window exists, the page's commands through the
// bridge, what a close does with and without a tray, and the start-up
// failures that end with 101.
#include <gtest/gtest.h>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_window.h"
#include "lib_fake_host.h"
#include "shell/app.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// The user's folders point into a fresh temporary one for each test.
class AppStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb-app-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      fs::path dir = root_ / name;
      fs::create_directories(dir);
      fs::permissions(dir, fs::perms::owner_all);
      setenv(name, dir.c_str(), 1);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // A window system that records into `log` and hands out one FakeWindow.
  WindowSystem fake_windows(bool display = true) {
    return {[this, display] {
              log.emplace_back("open_display");
              return display;
            },
            [this](const platform::MainWindowOptions& options, platform::MainWindowCallbacks callbacks) {
              log.emplace_back("create_window");
              opened = options;
              this->callbacks = std::move(callbacks);
              auto owned = std::make_unique<testing::FakeWindow>();
              window = owned.get();
              return owned;
            }};
  }

  // The sender key that the window's internals script puts on every message.
  std::string sender_key() const {
    const std::string marker = "var sender = \"";
    auto start = opened.internals_script.find(marker);
    if (start == std::string::npos) return {};
    start += marker.size();
    return opened.internals_script.substr(start, opened.internals_script.find('"', start) - start);
  }

  // Sends one page command the way the internals script does (with the
  // sender key unless told otherwise) and answers the reply.
  std::pair<bool, std::string> page_command(const std::string& message,
                                            const std::string& page = "qb://localhost/index.html",
                                            bool with_key = true) {
    nlohmann::json sent = nlohmann::json::parse(message);
    if (with_key) sent["sender"] = sender_key();
    std::pair<bool, std::string> answer{false, "no answer"};
    callbacks.on_command(sent.dump(), page, [&](bool ok, std::string text) { answer = {ok, std::move(text)}; });
    return answer;
  }

  fs::path root_;
  std::vector<std::string> log;
  platform::MainWindowOptions opened;
  platform::MainWindowCallbacks callbacks;
  testing::FakeWindow* window = nullptr;
  char program[16] = "sorvanehold";
  char* argv[1] = {program};
};

// Registers a service that only records when it is made.
void probe(App& app, std::vector<std::string>& log, const std::string& name) {
  app.register_service(name, [&log, name](App& made_for) -> std::unique_ptr<ShellService> {
    log.push_back("service:" + name + (made_for.main_window() ? " (window exists)" : ""));
    return std::make_unique<CommandlessService>(name);
  });
}

TEST_F(AppStart, ServicesInOrderThenTheWindowThenTheSetUpStep) {
  App app(1, argv, fake_windows());
  probe(app, log, "first");
  probe(app, log, "second");
  app.set_setup_step([&](App& ready) {
    log.emplace_back(ready.main_window() == window ? "setup" : "setup without the window");
    ready.exit_app(7);
  });
  EXPECT_EQ(app.run(), 7);
  EXPECT_EQ(log,
            (std::vector<std::string>{"service:first", "service:second", "open_display", "create_window", "setup"}));

  // The window comes from the definition: its size, the page's own scheme
  // and start file, and the injected internals.
  EXPECT_EQ(opened.title, "소르바네홀드");
  EXPECT_EQ(opened.width, 420);
  EXPECT_EQ(opened.min_height, 600);
  EXPECT_EQ(opened.scheme, "qb");
  EXPECT_EQ(opened.start_path, "/index.html");
  EXPECT_NE(opened.internals_script.find("__QB_INTERNALS__"), std::string::npos);
  EXPECT_FALSE(opened.restore.has_value());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->icons.size(), 1u);  // the definition's window icon
  EXPECT_EQ(window->icons[0].width, 32u);
}

TEST_F(AppStart, TheWindowAnswersFilesAndCarriesEventsToThePage) {
  App app(1, argv, fake_windows());
  app.set_setup_step([](App& ready) { ready.exit_app(0); });
  ASSERT_EQ(app.run(), 0);

  auto index = callbacks.serve_file("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  EXPECT_FALSE(callbacks.serve_file("/missing.html").has_value());

  callbacks.on_focus_changed(true);
  ASSERT_EQ(window->scripts.size(), 1u);
  EXPECT_NE(window->scripts[0].find("\"window://focus\""), std::string::npos);

  // Without a native command handler every plain name is unknown.
  EXPECT_EQ(page_command(R"({"cmd":"system_idle_seconds"})"),
            std::make_pair(false, std::string("Command system_idle_seconds not found")));
}

TEST_F(AppStart, TheStartUpRoutineServesThePageThroughItsServicesAndCommands) {
  App app(1, argv, fake_windows());
  configure_startup(app);
  app.set_setup_step([](App& ready) { ready.exit_app(0); });
  ASSERT_EQ(app.run(), 0);

  using Answer = std::pair<bool, std::string>;
  EXPECT_EQ(page_command(R"({"cmd":"plugin:window|is_visible","args":{"label":"main"}})"), Answer(true, "false"));
  EXPECT_EQ(page_command(R"({"cmd":"plugin:window-state|filename"})"), Answer(true, "\".window-state.json\""));
  EXPECT_EQ(page_command(R"({"cmd":"plugin:deep-link|get_current"})"), Answer(true, "null"));
  EXPECT_EQ(page_command(R"({"cmd":"plugin:event|listen","args":{"event":"tray","windowLabel":"main"}})"),
            Answer(true, "1"));
  EXPECT_EQ(page_command(R"({"cmd":"plugin:menu|new"})"), Answer(false, "plugin:menu|new is not supported here"));
  EXPECT_EQ(page_command(R"({"cmd":"system_idle_seconds"})"), Answer(true, "null"));
  EXPECT_EQ(page_command(R"({"cmd":"system_idle_seconds"})", "https://example.com/"),
            Answer(false, "Command system_idle_seconds not allowed from this page"));
  EXPECT_EQ(page_command(R"({"cmd":"nope"})"), Answer(false, "Command nope not found"));
  // A frame without the internals script's key reaches nothing.
  EXPECT_FALSE(sender_key().empty());
  EXPECT_EQ(page_command(R"({"cmd":"system_idle_seconds"})", "qb://localhost/index.html", false),
            Answer(false, "Command system_idle_seconds not allowed from this frame"));

  // The window's place is written when the program ends.
  EXPECT_TRUE(fs::exists(root_ / "XDG_CONFIG_HOME/kr.sorvanehold.desktopchat/.window-state.json"));
}

bool page_asked_to_hide(const testing::FakeWindow& window) {
  return std::any_of(window.scripts.begin(), window.scripts.end(), [](const std::string& script) {
    return script.find("\"window://close-requested\"") != std::string::npos;
  });
}

// A close hides the window (the page is asked to) only while a tray host shows
// the icon that can bring it back; else it ends the program with 0, as with no
// icon at all. The page's question about the icon gets the same answer, asked
// at that moment: a tray host that comes back counts again.
TEST_F(AppStart, ACloseHidesIntoTheTrayOnlyWhileATrayHostShowsTheIcon) {
  struct Case {
    const char* name;
    bool icon;
    bool host;
    bool hides;
  };
  const Case cases[] = {
      {"no icon from the start", false, false, false},
      {"an icon that a tray host shows", true, true, true},
      {"an icon whose tray host went away", true, false, false},
  };
  using Answer = std::pair<bool, std::string>;
  const std::string ask_icon = R"({"cmd":"plugin:tray|get_by_id","args":{"id":"main"}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app(1, argv, fake_windows());
    configure_startup(app);
    testing::FakeTray* tray = nullptr;
    app.set_setup_step([&](App& ready) {
      if (c.icon) {
        auto owned = std::make_unique<testing::FakeTray>();
        owned->host = c.host;
        tray = owned.get();
        ready.set_tray_icon(std::move(owned));
      }
      // The loop must not wait: 7 stands unless the close ends the program with 0.
      ready.exit_app(7);
      callbacks.on_close_requested();
    });
    EXPECT_EQ(app.run(), c.hides ? 7 : exit_ok);
    EXPECT_EQ(page_asked_to_hide(*window), c.hides);
    EXPECT_EQ(page_command(ask_icon), Answer(true, c.hides ? "\"main\"" : "null"));
    if (!tray) continue;

    // The tray host goes away or comes back while the program runs.
    tray->host = !c.host;
    window->scripts.clear();
    EXPECT_EQ(page_command(ask_icon), Answer(true, c.host ? "null" : "\"main\""));
    // A close from the page is the same request.
    EXPECT_EQ(page_command(R"({"cmd":"plugin:window|close","args":{"label":"main"}})"), Answer(true, "null"));
    EXPECT_EQ(page_asked_to_hide(*window), !c.host);
  }
}

TEST_F(AppStart, NoDisplayEndsWith101AfterTheServicesAndBeforeAnyWindow) {
  App app(1, argv, fake_windows(false));
  probe(app, log, "only");
  app.set_setup_step([&](App&) { log.emplace_back("setup"); });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.run(), exit_startup_failure);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error while building the application: cannot open the display\n");
  EXPECT_EQ(log, (std::vector<std::string>{"service:only", "open_display"}));
}

TEST_F(AppStart, AFailingServiceEndsWith101AndNothingAfterItStarts) {
  App app(1, argv, fake_windows());
  probe(app, log, "first");
  app.register_service("broken", [](App&) -> std::unique_ptr<ShellService> { throw std::runtime_error("no way"); });
  probe(app, log, "never");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.run(), exit_startup_failure);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error while building the application: service broken: no way\n");
  EXPECT_EQ(log, (std::vector<std::string>{"service:first"}));
}

TEST_F(AppStart, AServiceThatEndsTheStartStopsItBeforeTheDisplay) {
  // What the single-instance service does after handing its start over.
  App app(1, argv, fake_windows());
  app.register_service("hand-off", [](App& starting) -> std::unique_ptr<ShellService> {
    starting.exit_app(exit_ok);
    return nullptr;
  });
  probe(app, log, "never");
  EXPECT_EQ(app.run(), exit_ok);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qb
