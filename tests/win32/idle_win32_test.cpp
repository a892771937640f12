// Idle seconds from GetLastInputInfo under Wine (the arithmetic's own table is
// in the shared base suite, which runs here too).
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/idle_win32.h"

namespace qb::win32 {
namespace {

TEST(IdleWin32, SystemAnswersAPlausibleDuration) {
  auto read = read_idle_duration();
  ASSERT_TRUE(std::holds_alternative<IdleDuration>(read)) << std::get<std::string>(read);
  // Never more than the time since the system started.
  EXPECT_LE(std::get<IdleDuration>(read).seconds, GetTickCount64() / 1000 + 1);
}

}  // namespace
}  // namespace qb::win32
