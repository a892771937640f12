// The session's Run value under Wine's registry.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/run_key_win32.h"

namespace qb::win32 {
namespace {

TEST(RunKeyWin32, ValueIsWrittenReadAndRemoved) {
  const std::wstring name = L"소르바네홀드 채팅";
  std::string error;
  // Removing first clears a value left by an earlier run, so the read below starts from no value.
  run_value_remove(name);
  EXPECT_EQ(run_value_read(name, error), std::nullopt);
  // A missing value is not an error: the read gives nullopt and leaves the error text empty.
  EXPECT_EQ(error, "");

  std::wstring command = quoted_command(current_executable_path());
  ASSERT_EQ(command.front(), L'"');
  ASSERT_EQ(command.back(), L'"');
  EXPECT_NE(command.find(L"run_key_win32_test.exe"), std::wstring::npos);
  ASSERT_EQ(run_value_write(name, command), std::nullopt);
  EXPECT_EQ(run_value_read(name, error), command);

  // Read straight from the key, as the session would.
  wchar_t raw[1024] = {};
  // RegGetValueW takes and returns the buffer size in bytes, so this is sizeof, not a character
  // count.
  DWORD size = sizeof raw;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(),
                         RRF_RT_REG_SZ, nullptr, raw, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(raw), command);

  EXPECT_EQ(run_value_remove(name), std::nullopt);
  EXPECT_EQ(run_value_read(name, error), std::nullopt);
  // Removing an already absent value still answers nullopt, the same as success.
  EXPECT_EQ(run_value_remove(name), std::nullopt);
}

}  // namespace
}  // namespace qb::win32
