// Idle time from the 32-bit millisecond tick count and the last input's tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "base/idle_ticks.h"

namespace qb {
namespace {

TEST(IdleTicks, DurationFromTicksSurvivesTheWrap) {
  struct Case {
    std::uint32_t now, last;
    std::uint64_t seconds;
    std::uint32_t nanos;
  } cases[] = {
      {180000, 1000, 179, 0},
      {181000, 1000, 180, 0},
      {5250, 0, 5, 250000000},
      {1500, 0xFFFFFC18u, 2, 500000000},  // input 1 s before the wrap, read 1.5 s after it
      {0, 0xFFFFFFFFu, 0, 1000000},       // the last millisecond before the wrap
      {7, 7, 0, 0},
  };
  for (const auto& c : cases) {
    IdleDuration d = idle_between(c.now, c.last);
    EXPECT_EQ(d.seconds, c.seconds) << c.now << " " << c.last;
    EXPECT_EQ(d.nanoseconds, c.nanos) << c.now << " " << c.last;
  }
}

// The member types without a pause: an input lands on every tick, and each
// read of the system takes one. Whichever input the first read sees, the tick
// count read after it is not earlier.
TEST(IdleTicks, AnInputBetweenTheTwoReadsCountsAsNoIdleTime) {
  for (std::uint32_t start : {5000u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    std::uint32_t clock = start;
    auto last_input = [&]() -> std::optional<std::uint32_t> { return clock++; };
    auto tick = [&] { return clock++; };
    std::optional<IdleDuration> idle = read_idle(last_input, tick);
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(idle->seconds, 0u) << start;
    EXPECT_EQ(idle->nanoseconds, 1000000u) << start;
  }
}

TEST(IdleTicks, NoDurationWhenTheLastInputCannotBeRead) {
  bool ticked = false;
  auto idle = read_idle([]() -> std::optional<std::uint32_t> { return std::nullopt; },
                        [&] {
                          ticked = true;
                          return std::uint32_t{0};
                        });
  EXPECT_FALSE(idle.has_value());
  EXPECT_FALSE(ticked);
}

}  // namespace
}  // namespace qb
