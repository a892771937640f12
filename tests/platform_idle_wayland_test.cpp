// The compositor's idle protocols against a compositor of the test's own
// (integration/idle_compositor_main.cpp): ext-idle-notify-v1, KDE's older
// protocol, both or neither, with input on its seat whenever the test says.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "main_loop_spin.h"
#include "platform/gtk/idle_wayland.h"

namespace qb {
namespace {

using testing::spin_until;

using platform::WaylandIdle;

constexpr const char* socket_name = "qb-idle-test";

std::string make_folder() {
  char* made = g_dir_make_tmp("qb-idle-XXXXXX", nullptr);
  std::string folder = made ? made : "";
  g_free(made);
  return folder;
}

// The compositor, in a runtime folder of the test's own that goes with it.
class Compositor {
 public:
  explicit Compositor(const char* mode) : runtime_(make_folder()) {
    g_setenv("XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
    const char* argv[] = {QB_IDLE_COMPOSITOR, socket_name, mode, nullptr};
    int out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << "cannot start the compositor: " << error->message;
      g_error_free(error);
      return;
    }
    char line[16] = {};
    ssize_t got = read(out, line, sizeof line - 1);
    close(out);
    EXPECT_EQ(std::string(line, got > 0 ? static_cast<std::size_t>(got) : 0), "ready\n");
  }
  ~Compositor() {
    stop();
    for (const char* name : {socket_name, "qb-idle-test.lock"}) g_remove((runtime_ + "/" + name).c_str());
    g_rmdir(runtime_.c_str());
  }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  void input() { kill(pid_, SIGUSR1); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  std::string runtime_;
  GPid pid_ = 0;
};

// Idle from the idled event on, at least the timeout by then; 0 again after input.
void expect_idle_and_input(WaylandIdle& idle, Compositor& compositor) {
  EXPECT_EQ(idle.seconds(), 0.0);  // counted from the notification, which is new
  std::optional<double> seconds;
  EXPECT_TRUE(spin_until([&] { return (seconds = idle.seconds()).value_or(0) > 0; })) << "never idle";
  EXPECT_GE(seconds.value_or(0), WaylandIdle::timeout_ms / 1000.0);
  compositor.input();
  EXPECT_TRUE(spin_until([&] { return idle.seconds() == 0.0; })) << "input did not end it";
  EXPECT_TRUE(spin_until([&] { return idle.seconds().value_or(0) > 0; })) << "never idle again";
}

TEST(PlatformIdleWayland, EitherProtocolCountsAndTheNewerIsPreferred) {
  // "both" offers the two, but only the newer one's notifications ever go idle.
  for (const char* mode : {"ext", "kde", "both"}) {
    SCOPED_TRACE(mode);
    Compositor compositor(mode);
    std::unique_ptr<WaylandIdle> idle = WaylandIdle::connect(socket_name);
    ASSERT_NE(idle, nullptr);
    expect_idle_and_input(*idle, compositor);
  }
}

TEST(PlatformIdleWayland, NothingWithoutACompositorOrAnIdleProtocol) {
  {
    Compositor compositor("none");
    EXPECT_EQ(WaylandIdle::connect(socket_name), nullptr);
  }
  EXPECT_EQ(WaylandIdle::connect(socket_name), nullptr);
}

TEST(PlatformIdleWayland, ACompositorThatGoesAwayTellsNoMore) {
  Compositor compositor("ext");
  std::unique_ptr<WaylandIdle> idle = WaylandIdle::connect(socket_name);
  ASSERT_NE(idle, nullptr);
  EXPECT_TRUE(spin_until([&] { return idle->seconds().value_or(0) > 0; }));
  compositor.stop();
  EXPECT_TRUE(spin_until([&] { return !idle->seconds().has_value(); }));
}

}  // namespace
}  // namespace qb
