// Start with the session: the XDG autostart entry in a fresh config folder,
// read back the way the desktop's own launcher reads it.
#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <cstdlib>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/posix/autostart_xdg.h"
#include "recorded_answer.h"
#include "shell/services/autostart.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

using Result = testing::RecordedAnswer;

// Runs one command with empty arguments and a null third argument, and returns what the responder
// recorded. A call that is never answered leaves answered false.
Result call(ShellService& service, const std::string& command) {
  Result result;
  service.handle(command, nlohmann::json::object(), nullptr, testing::recorder(result));
  return result;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// HOME points into a fresh folder and XDG_CONFIG_HOME is unset, so the entry lands in
// HOME/.config/autostart, where entry() looks.
class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb-autostart-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("HOME", (root_ / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  AutostartService service(const std::string& program) {
    return AutostartService(
        platform::make_session_autostart("kr.sorvanehold.desktopchat", "소르바네홀드 채팅", program));
  }
  fs::path entry() const { return root_ / "home/.config/autostart/kr.sorvanehold.desktopchat.desktop"; }

  fs::path root_;
};

TEST_F(Autostart, EnableWritesTheEntryDisableRemovesIt) {
  AutostartService autostart = service("/opt/sorvanehold/sorvanehold");
  // value holds JSON, so this compares against the JSON boolean false.
  EXPECT_EQ(call(autostart, "is_enabled").value, false);
  // Disabling with no entry present still succeeds.
  EXPECT_TRUE(call(autostart, "disable").ok);  // nothing to remove is fine

  ASSERT_TRUE(call(autostart, "enable").ok);
  EXPECT_EQ(call(autostart, "is_enabled").value, true);
  EXPECT_EQ(read_file(entry()),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=소르바네홀드 채팅\n"
            "Exec=/opt/sorvanehold/sorvanehold\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  // A second enable must rewrite the same file. The folder must then hold exactly one entry.
  ASSERT_TRUE(call(autostart, "enable").ok);  // again: the same one entry
  EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator{}), 1);

  ASSERT_TRUE(call(autostart, "disable").ok);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(call(autostart, "is_enabled").value, false);
  EXPECT_FALSE(call(autostart, "restore").ok);
}

TEST_F(Autostart, FollowsXdgConfigHomeAndIgnoresARelativeOne) {
  // An absolute XDG_CONFIG_HOME replaces HOME/.config as the base of the autostart folder.
  setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
  AutostartService autostart = service("/usr/bin/sorvanehold");
  ASSERT_TRUE(call(autostart, "enable").ok);
  EXPECT_TRUE(fs::exists(root_ / "cfg/autostart/kr.sorvanehold.desktopchat.desktop"));
  // A relative value must be ignored in favour of HOME/.config. is_enabled then reads false,
  // because the only entry was written under cfg.
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(call(autostart, "is_enabled").value, false);  // ~/.config again
  ASSERT_TRUE(call(autostart, "enable").ok);
  EXPECT_TRUE(fs::exists(entry()));
}

TEST_F(Autostart, FailuresAreReportedNotSwallowed) {
  // An empty program path makes enable fail with an error mentioning "path".
  AutostartService unknown = service("");
  Result r = call(unknown, "enable");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("path"), std::string::npos);

  // ~/.config is a file: the folder cannot be made.
  fs::create_directories(root_ / "home");
  // A plain file named .config stands where the folder would go, so the autostart folder cannot be
  // created.
  std::ofstream(root_ / "home/.config") << "x";
  AutostartService blocked = service("/usr/bin/sorvanehold");
  r = call(blocked, "enable");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("autostart folder"), std::string::npos) << r.error;
}

TEST(DesktopExecArgument, QuotesByTheEntryRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/sorvanehold", "/usr/bin/sorvanehold"},
      {"/opt/my app/run", "\"/opt/my app/run\""},
      {"/opt/100%/run", "/opt/100%%/run"},
      {"/a/$HOME/`x`", R"("/a/\\$HOME/\\`x\\`")"},
      {"/a/\"q\"", R"("/a/\\"q\\"")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/a'b;c&d|e", "\"/a'b;c&d|e\""},
      {"/line\nbreak", R"("/line\nbreak")"},
      {"", "\"\""},
  };
  for (const auto& [argument, expected] : cases) EXPECT_EQ(platform::desktop_exec_argument(argument), expected);
}

// The desktop's launcher reads the entry and starts exactly the program, at a
// path full of characters the Exec rules treat specially. ("%" stays out: GLib
// looks for the program before it undoes the doubled "%".)
TEST_F(Autostart, TheDesktopLauncherStartsTheProgramFromTheEntry) {
  // The folder name holds $, backticks, double quotes, a backslash, an apostrophe and parentheses,
  // each of which the Exec rules must quote or escape.
  fs::path folder = root_ / R"(odd $dir `x` "q" a\b it's (1))";
  fs::create_directories(folder);
  fs::path program = folder / "start me";
  fs::path marker = root_ / "started";
  {
    std::ofstream script(program);
    // The script writes its argument count and $0. "0 <path>" proves it ran with no arguments
    // under exactly the program's path.
    script << "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$0\" > '" << marker.string() << "'\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  AutostartService autostart = service(program.string());
  ASSERT_TRUE(call(autostart, "enable").ok);

  // GLib parses the entry the way the desktop's launcher does.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry().c_str());
  ASSERT_NE(info, nullptr) << read_file(entry());
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "소르바네홀드 채팅");
  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
  g_object_unref(info);
  // The launch is asynchronous, so this polls for the marker for up to 100 × 50 ms = 5 s. The
  // extra 50 ms after it lets printf finish, because the file exists as soon as the shell opens it
  // for the redirect.
  for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(marker), "0 " + program.string() + "\n");
}

}  // namespace
}  // namespace qb
