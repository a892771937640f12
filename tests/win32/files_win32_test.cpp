// Files that the shared code opens, under Korean folder names, in a process
// whose code page is not UTF-8 (this suite carries no manifest): the names reach
// the file system unchanged all the same, since the files are opened by their
// UTF-8 paths, not by narrow names in the code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/installer_command.h"
#include "platform/win32/text_win32.h"
#include "shell/services/window_state.h"

namespace qb {
namespace {

class KoreanFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8)) << "a code page where narrow names would turn into others";
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = std::wstring(temp) + L"qb-\uD558\uB298\uBCC4-" + std::to_wstring(GetCurrentProcessId());  // 하늘별
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
  }

  std::string folder() const { return win32::narrow(folder_); }
  bool holds(const std::wstring& name) const {
    return GetFileAttributesW((folder_ + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::wstring folder_;
};

TEST_F(KoreanFolder, TheWindowStateIsWrittenThereAndReadBack) {
  const std::string file = folder() + "\\" + window_state_file_name;
  ASSERT_TRUE(write_window_state(file, "main", {420, 760, 12, 34, false, true}));
  EXPECT_TRUE(holds(win32::widen(window_state_file_name)));
  auto read = read_window_state(file, "main");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 420);
  EXPECT_EQ(read->y, 34);
}

TEST_F(KoreanFolder, TheInstallerIsWrittenThere) {
  std::string path;
  EXPECT_EQ(write_installer(folder(), {InstallerKind::nsis, "MZ installer"}, path), std::nullopt);
  EXPECT_TRUE(holds(win32::widen(installer_file_name(InstallerKind::nsis))));
}

}  // namespace
}  // namespace qb
