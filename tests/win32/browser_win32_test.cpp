// Opening web addresses through the shell under Wine: which addresses reach
// the shell, and that the scheme's handler gets the address whole.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/browser.h"
#include "platform/win32/browser_win32.h"
#include "platform/win32/run_key_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

TEST(BrowserWin32, OnlyWebAddressesReachTheShell) {
  struct Case {
    std::string url;
    std::optional<std::wstring> target;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", L"https://example.com/a?b=c#d"},
      {"HTTP://example.com/", L"HTTP://example.com/"},
      {"https://example.com/\xED\x95\x9C\xEA\xB8\x80 \"x\"", L"https://example.com/\uD55C\uAE00 \"x\""},
      {"https://example.com/\xF0\x9F\x98\x80", L"https://example.com/\U0001F600"},
      {"mailto:a@example.com", std::nullopt},
      {"file:///C:/Windows/notepad.exe", std::nullopt},
      {"C:\\Windows\\notepad.exe", std::nullopt},
      {"notepad", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {" https://example.com/", std::nullopt},
      {"https:example.com", std::nullopt},
      {"https://example.com/\r\nx", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(browser_target(c.url), c.target) << c.url;

  std::string error;
  EXPECT_FALSE(platform::open_in_browser("C:\\Windows\\notepad.exe", error));
  EXPECT_NE(error.find("not a web address"), std::string::npos) << error;
}

// The prefix's handler of a scheme, put back at the end. Wine reads the
// handlers from the machine's classes only, so the test replaces that one.
class SchemeHandler {
 public:
  SchemeHandler(const std::wstring& scheme, const std::wstring& command) : key_(scheme + L"\\shell\\open\\command") {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &handle_,
                              nullptr),
              ERROR_SUCCESS);
    wchar_t old[1024];
    DWORD size = sizeof old;
    DWORD type = 0;
    if (RegQueryValueExW(handle_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      old_ = std::wstring(old, size / sizeof(wchar_t)).c_str();
    }
    in_place_ = handle_ && set(command);
  }
  // Only with the handler in place may the test open anything: otherwise the
  // prefix's own handler would start a real browser.
  bool in_place() const { return in_place_; }
  ~SchemeHandler() {
    if (!handle_) return;
    if (old_)
      set(*old_);
    else
      RegDeleteValueW(handle_, nullptr);
    RegCloseKey(handle_);
  }

 private:
  bool set(const std::wstring& command) {
    return RegSetValueExW(handle_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  std::wstring key_;
  HKEY handle_ = nullptr;
  std::optional<std::wstring> old_;
  bool in_place_ = false;
};

std::string read_when_written(const std::wstring& path) {
  // The handler runs on its own; wait for its record with a generous limit.
  for (int i = 0; i < 1200; ++i) {
    std::ifstream in(narrow(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty()) return text.str();
    Sleep(50);
  }
  return {};
}

TEST(BrowserWin32, SchemeHandlerGetsTheAddressWhole) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring record = std::wstring(temp) + L"qb-browser-record.txt";
  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"QB_INSTALLER_RECORD", record.c_str());
  std::wstring self = current_executable_path();
  std::wstring recorder = self.substr(0, self.find_last_of(L"\\/") + 1) + L"installer_standin.exe";
  SchemeHandler https(L"https", L"\"" + recorder + L"\" \"%1\"");
  ASSERT_TRUE(https.in_place());

  const std::string url = "https://example.com/room?a=1&b=%22x%22#\xED\x95\x9C";
  std::string error;
  ASSERT_TRUE(platform::open_in_browser(url, error)) << error;
  std::string line = read_when_written(record);
  ASSERT_FALSE(line.empty());
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(widen(line).c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> seen;
  for (int i = 1; i < argc; ++i) seen.push_back(narrow(argv[i]));
  LocalFree(argv);
  EXPECT_EQ(seen, (std::vector<std::string>{url})) << line;
  DeleteFileW(record.c_str());
}

}  // namespace
}  // namespace qb::win32
