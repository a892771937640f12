// Idle seconds from GetLastInputInfo under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/idle_win32.h"

namespace qb::win32 {
namespace {

TEST(IdleWin32, DurationFromTicksSurvivesTheWrap) {
  struct Case {
    std::uint32_t now, last;
    std::uint64_t seconds;
    std::uint32_t nanos;
  } cases[] = {
      {180000, 1000, 179, 0},
      {181000, 1000, 180, 0},
      {5250, 0, 5, 250000000},
      {1500, 0xFFFFFC18u, 2, 500000000},  // input 1 s before the wrap, read 1.5 s after it
      {7, 7, 0, 0},
  };
  for (const auto& c : cases) {
    IdleDuration d = idle_between(c.now, c.last);
    EXPECT_EQ(d.seconds, c.seconds) << c.now << " " << c.last;
    EXPECT_EQ(d.nanoseconds, c.nanos) << c.now << " " << c.last;
  }
}

TEST(IdleWin32, SystemAnswersAPlausibleDuration) {
  auto read = read_idle_duration();
  ASSERT_TRUE(std::holds_alternative<IdleDuration>(read)) << std::get<std::string>(read);
  // Never more than the time since the system started.
  EXPECT_LE(std::get<IdleDuration>(read).seconds, GetTickCount64() / 1000 + 1);
}

}  // namespace
}  // namespace qb::win32
