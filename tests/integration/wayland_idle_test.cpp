// The idle time from a real compositor's idle protocol: a headless sway with
// no input device, whose seat's cursor the test moves through sway's own IPC.
// Run through run-wayland-tests.
#include <gtest/gtest.h>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>

#include "../main_loop_spin.h"
#include "platform/gtk/idle_wayland.h"
#include "platform/idle.h"

namespace qb {
namespace {

using testing::spin_for;
using testing::spin_until;

// Input on the seat, as the compositor sees it.
void move_the_cursor() { ASSERT_EQ(std::system("swaymsg -q 'seat seat0 cursor move 3 3'"), 0); }

class WaylandIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("QB_WAYLAND_PRIVATE_SESSION"))
      GTEST_FAIL() << "run through run-wayland-tests: it needs its own session";
  }
};

// Idle grows from the idled event on (at least the timeout by then), and input brings it back to 0.
template <typename Seconds>
void expect_the_idle_count(Seconds seconds) {
  std::optional<double> first;
  EXPECT_TRUE(spin_until([&] { return (first = seconds()).value_or(0) > 0; })) << "never idle";
  ASSERT_TRUE(first.has_value());
  EXPECT_GE(*first, platform::WaylandIdle::timeout_ms / 1000.0);
  spin_for(1200);
  std::optional<double> later = seconds();
  ASSERT_TRUE(later.has_value());
  EXPECT_GE(*later, *first + 1.0);
  move_the_cursor();
  EXPECT_TRUE(spin_until([&] { return seconds() == 0.0; })) << "input did not end it: " << seconds().value_or(-1);
}

TEST_F(WaylandIdle, TheCompositorsIdleProtocolCountsAndInputEndsTheCount) {
  std::unique_ptr<platform::WaylandIdle> idle = platform::WaylandIdle::connect();
  ASSERT_NE(idle, nullptr) << "no idle protocol";
  EXPECT_EQ(idle->seconds(), 0.0);  // the notification counts from now
  expect_the_idle_count([&] { return idle->seconds(); });
}

TEST_F(WaylandIdle, TheProgramOnWaylandAsksTheCompositor) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
  ASSERT_TRUE(platform::system_idle_seconds().has_value());
  expect_the_idle_count([] { return platform::system_idle_seconds(); });
}

}  // namespace
}  // namespace qb
