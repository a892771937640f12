// The idle time from the session's own monitors on D-Bus, against monitors of
// the test's own on a private session bus, and which source answers for the
// program on a display of its own. Run through run-desktop-tests.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "../main_loop_spin.h"
#include "idle_monitor.h"
#include "platform/gtk/idle_dbus.h"
#include "platform/idle.h"

namespace qb {
namespace {

using testing::spin_until;

using test_support::FakeIdleMonitor;
using Kind = FakeIdleMonitor::Kind;
using Way = FakeIdleMonitor::Way;

GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// Shorter than a late monitor's delay, so a late answer is never waited for.
constexpr int timeout_ms = 200;
static_assert(timeout_ms < FakeIdleMonitor::late_ms);

// Only on the wrapper's private bus: never on a desktop's own monitors.
class Idle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("QB_DESKTOP_PRIVATE_BUS")) GTEST_FAIL() << "run through run-desktop-tests: it needs its own bus";
    ASSERT_NE(session_bus(), nullptr);
  }
};

struct Present {
  Way way;
  std::uint64_t idle_ms;
};

std::unique_ptr<FakeIdleMonitor> start(Kind kind, std::optional<Present> present) {
  if (!present) return nullptr;
  auto monitor = std::make_unique<FakeIdleMonitor>(kind, present->way, present->idle_ms);
  EXPECT_TRUE(monitor->owns_name());
  return monitor;
}

TEST_F(Idle, TheFirstMonitorThatAnswersTellsAndOneThatRefusedOrWasLateIsNotAskedAgain) {
  struct Case {
    const char* name;
    std::optional<Present> mutter, screen_saver;
    std::optional<double> seconds;
  } cases[] = {
      {"GNOME's monitor alone", Present{Way::answer, 5000}, std::nullopt, 5.0},
      {"GNOME's monitor before the screen saver", Present{Way::answer, 5000}, Present{Way::answer, 9000}, 5.0},
      {"the screen saver alone, in milliseconds", std::nullopt, Present{Way::answer, 2500}, 2.5},
      {"GNOME's refuses", Present{Way::refuse, 5000}, Present{Way::answer, 7000}, 7.0},
      {"GNOME's is late", Present{Way::late, 5000}, Present{Way::answer, 4000}, 4.0},
      {"both refuse", Present{Way::refuse, 5000}, Present{Way::refuse, 6000}, std::nullopt},
      {"GNOME's is late, the screen saver refuses", Present{Way::late, 5000}, Present{Way::refuse, 6000}, std::nullopt},
      {"none at all", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mutter = start(Kind::mutter, c.mutter);
    auto screen_saver = start(Kind::screen_saver, c.screen_saver);
    platform::SessionIdleMonitors monitors(session_bus(), timeout_ms);
    EXPECT_EQ(monitors.seconds(), c.seconds);
    EXPECT_EQ(monitors.seconds(), c.seconds);
    // Each is asked at most once for each answer it gives, and never again after refusing or being late.
    for (auto* monitor : {mutter.get(), screen_saver.get()}) {
      if (!monitor) continue;
      const Present& how = monitor == mutter.get() ? *c.mutter : *c.screen_saver;
      bool reached = monitor == mutter.get() || !c.mutter || c.mutter->way != Way::answer;
      EXPECT_EQ(monitor->calls(), !reached ? 0 : how.way == Way::answer ? 2 : 1);
    }
  }
}

TEST_F(Idle, AMonitorThatComesLaterIsFoundAndANewOwnerIsAskedAgain) {
  platform::SessionIdleMonitors monitors(session_bus(), timeout_ms);
  EXPECT_EQ(monitors.seconds(), std::nullopt);
  {
    FakeIdleMonitor refusing(Kind::mutter, Way::refuse, 0);
    ASSERT_TRUE(refusing.owns_name());
    EXPECT_TRUE(spin_until([&] {
      (void)monitors.seconds();
      return refusing.calls() == 1;
    }));
    EXPECT_EQ(monitors.seconds(), std::nullopt);
    EXPECT_EQ(refusing.calls(), 1);
  }
  FakeIdleMonitor answering(Kind::mutter, Way::answer, 61000);
  ASSERT_TRUE(answering.owns_name());
  std::optional<double> seconds;
  EXPECT_TRUE(spin_until([&] { return (seconds = monitors.seconds()).has_value(); }));
  EXPECT_EQ(seconds, 61.0);
}

TEST_F(Idle, AMonitorThatLeavesIsNotAskedAndTheNextAnswers) {
  FakeIdleMonitor screen_saver(Kind::screen_saver, Way::answer, 3000);
  std::optional<FakeIdleMonitor> mutter(std::in_place, Kind::mutter, Way::answer, 8000);
  platform::SessionIdleMonitors monitors(session_bus(), timeout_ms);
  EXPECT_EQ(monitors.seconds(), 8.0);
  mutter.reset();
  EXPECT_TRUE(spin_until([&] { return monitors.seconds() == 3.0; }));
}

// The program's own question, on an X display (Xvfb counts since its start) with a monitor on the bus.
class IdleSource : public Idle {
 protected:
  void SetUp() override {
    Idle::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }
  void TearDown() override { g_unsetenv("WAYLAND_DISPLAY"); }
};

TEST_F(IdleSource, OutsideAWaylandSessionTheXServerTellsAndInOneTheSessionsMonitor) {
  FakeIdleMonitor mutter(Kind::mutter, Way::answer, 7200000);  // two hours: far from Xvfb's count
  ASSERT_TRUE(mutter.owns_name());
  g_unsetenv("WAYLAND_DISPLAY");
  std::optional<double> x = platform::system_idle_seconds();
  ASSERT_TRUE(x.has_value());
  EXPECT_LT(*x, 3600.0);
  EXPECT_EQ(mutter.calls(), 0);
  // Under Xwayland the X server sees only the input of X clients: the session's monitor comes first.
  g_setenv("WAYLAND_DISPLAY", "/nonexistent/qb-no-compositor", TRUE);
  EXPECT_EQ(platform::system_idle_seconds(), 7200.0);
}

TEST_F(IdleSource, InAWaylandSessionWithNothingElseToAskTheXServerStillTells) {
  g_setenv("WAYLAND_DISPLAY", "/nonexistent/qb-no-compositor", TRUE);
  std::optional<double> x = platform::system_idle_seconds();
  ASSERT_TRUE(x.has_value());
  EXPECT_LT(*x, 3600.0);
}

}  // namespace
}  // namespace qb
