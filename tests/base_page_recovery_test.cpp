// A page whose process ends is reloaded, but not again and again.
#include <gtest/gtest.h>

#include <string>

#include "base/page_recovery.h"

namespace qb {
namespace {

using std::chrono::seconds;

TEST(PageRecovery, ReloadsOnceThenWaitsBeforeReloadingAgain) {
  PageRecovery recovery;
  const PageRecovery::Clock::time_point start{seconds(1000)};
  struct Step {
    seconds at;
    const char* what;
    bool reload;
    const char* line;
  } steps[] = {
      {seconds(0), "crashed", true, "[window] the web process crashed; reloading the page"},
      {seconds(5), "crashed", false, "[window] the web process crashed again; not reloading the page"},
      // A refused reload does not move the quiet time on.
      {seconds(29), "stopped responding", false,
       "[window] the web process stopped responding again; not reloading the page"},
      {seconds(30), "crashed", true, "[window] the web process crashed; reloading the page"},
      {seconds(100), "went over its memory limit", true,
       "[window] the web process went over its memory limit; reloading the page"},
  };
  for (const Step& step : steps) {
    std::string line;
    EXPECT_EQ(recovery.should_reload(start + step.at, step.what, line), step.reload) << step.at.count();
    EXPECT_EQ(line, step.line);
  }
}

TEST(PageRecovery, TheFirstCrashReloadsWhateverTheClockSays) {
  // The steady clock may start near zero, as it does on a freshly started system.
  PageRecovery recovery;
  std::string line;
  EXPECT_TRUE(recovery.should_reload(PageRecovery::Clock::time_point{}, "crashed", line));
}

}  // namespace
}  // namespace qb
