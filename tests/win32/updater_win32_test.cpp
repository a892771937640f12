// The updater under Wine against the stand-in's update host over HTTPS
// (Schannel), its cache folder under a Korean name as in a profile folder
// such as C:\Users\홍길동: the download goes to that very folder, and no part
// file is left there, whether the signature holds or is refused. The suite
// carries the program's manifest, so it runs in the UTF-8 code page as the
// program does; it runs again without it, in another code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/text_win32.h"
#include "../integration/updater_standin.h"

namespace qb::win32 {
namespace {

using nlohmann::json;

// The names in a folder, without "." and "..".
std::vector<std::wstring> names_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void remove_tree(const std::wstring& path) {
  for (const std::wstring& name : names_in(path)) {
    std::wstring inner = path + L"\\" + name;
    if (GetFileAttributesW(inner.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      remove_tree(inner);
    } else {
      DeleteFileW(inner.c_str());
    }
  }
  RemoveDirectoryW(path.c_str());
}

class UpdaterKoreanCacheFolder : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    top = std::wstring(temp) + L"qb-updater-" + std::to_wstring(GetCurrentProcessId());
    remove_tree(top);
    ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr));
  }
  void TearDown() override { remove_tree(top); }

  std::wstring top;
  const std::wstring user = L"\uD64D\uAE38\uB3D9";  // 홍길동
  const std::wstring cache_name = L"\uCE90\uC2DC";  // 캐시
};

TEST_F(UpdaterKoreanCacheFolder, TheDownloadGoesThereAndNoPartFileStays) {
  struct Case {
    const char* manifest;
    bool folder_exists;  // the cache folder is there before the download, as after an earlier one
    bool installs;
  } cases[] = {
      {"newer", false, true},
      {"newer", true, true},
      {"bad_signature", false, false},
      {"bad_signature", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.manifest) + (c.folder_exists ? ", folder there" : ", folder made"));
    const std::wstring home = top + L"\\" + user, cache = home + L"\\" + cache_name;
    const std::wstring part = cache + L"\\" + widen(update_download_file_name);
    remove_tree(home);
    if (c.folder_exists) {
      ASSERT_TRUE(CreateDirectoryW(home.c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryW(cache.c_str(), nullptr));
    }
    bool part_there_at_launch = false;
    std::string installer_start;
    auto updater = standin::StandinUpdater::make(platform_keys("windows", "x86_64", std::nullopt), narrow(cache),
                                                 [&](const PreparedInstaller& installer) -> std::optional<std::string> {
                                                   part_there_at_launch = exists(part);
                                                   installer_start = installer.bytes.substr(0, 26);
                                                   return std::nullopt;
                                                 });
    ASSERT_TRUE(updater);
    standin::control("/control/reset", json::object());
    standin::control("/control/switches", {{"update_manifest", c.manifest}});

    auto found = updater->call("check");
    ASSERT_TRUE(found.ok) << found.error;
    auto installed = updater->call("download_and_install", {{"id", found.value["id"]}});
    if (c.installs) {
      EXPECT_TRUE(installed.ok) << installed.error;
      EXPECT_TRUE(part_there_at_launch) << "the download is not in the cache folder named in UTF-8";
      EXPECT_EQ(installer_start, "MZ sorvanehold 0.4.0 nsis\n");
      EXPECT_TRUE(updater->exited);
    } else {
      EXPECT_FALSE(installed.ok);
      EXPECT_EQ(installed.error, "signature verification failed");
      EXPECT_EQ(installer_start, "");
      EXPECT_FALSE(updater->exited);
    }
    // The folders under their own names only, and nothing left in the cache folder.
    EXPECT_EQ(names_in(top), std::vector<std::wstring>{user});
    EXPECT_EQ(names_in(home), std::vector<std::wstring>{cache_name});
    EXPECT_TRUE(exists(cache));
    EXPECT_FALSE(exists(part));
    EXPECT_EQ(names_in(cache), std::vector<std::wstring>{});
  }
}

}  // namespace
}  // namespace qb::win32
