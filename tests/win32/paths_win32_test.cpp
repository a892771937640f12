// The program's code page and where it keeps its files, under Wine: the
// manifest makes UTF-8 the process code page, and paths with Korean names
// (a user's profile folder often has one) reach the file system unchanged.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "platform/win32/run_key_win32.h"
#include "platform/win32/text_win32.h"
#include "shell/services/window_state.h"

namespace qb::win32 {
namespace {

std::wstring beside_this_test(const std::wstring& name) {
  std::wstring path = current_executable_path();
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

TEST(ProgramManifest, MakesUtf8TheCodePage) {
  HMODULE program = LoadLibraryExW(beside_this_test(L"sorvanehold.exe").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(program, found)));
  std::string manifest(text, SizeofResource(program, found));
  FreeLibrary(program);
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;

  // This suite carries the same manifest, so it runs as the program does.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

TEST(ProgramFolders, DataAndSettingsLiveInTheUsersRoamingFolder) {
  wchar_t* roaming = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
  std::string expected = narrow(roaming) + "\\kr.sorvanehold.desktopchat";
  CoTaskMemFree(roaming);
  EXPECT_EQ(platform::app_data_dir("kr.sorvanehold.desktopchat"), expected);
  EXPECT_EQ(platform::app_config_dir("kr.sorvanehold.desktopchat"), expected);
}

TEST(ProgramFolders, KoreanFolderNamesRoundTrip) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring top = std::wstring(temp) + L"qb-\uD558\uB298\uBCC4";  // 하늘별
  std::wstring folder = top + L"\\\uC124\uC815";                     // 설정
  std::string file = narrow(folder) + "\\" + window_state_file_name;

  platform::WindowGeometry geometry{420, 760, 12, 34, false, true};
  ASSERT_TRUE(write_window_state(file, "main", geometry));
  EXPECT_NE(GetFileAttributesW((folder + L"\\.window-state.json").c_str()), INVALID_FILE_ATTRIBUTES);
  auto read = read_window_state(file, "main");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 420);
  EXPECT_EQ(read->x, 12);

  // The narrow C library calls (the cookie jar's) find the same file.
  FILE* cookies = std::fopen((narrow(folder) + "\\.cookies").c_str(), "wb");
  ASSERT_NE(cookies, nullptr);
  std::fclose(cookies);
  EXPECT_NE(GetFileAttributesW((folder + L"\\.cookies").c_str()), INVALID_FILE_ATTRIBUTES);

  DeleteFileW((folder + L"\\.cookies").c_str());
  DeleteFileW((folder + L"\\.window-state.json").c_str());
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW(top.c_str());
}

}  // namespace
}  // namespace qb::win32
