// Starting an installer through the shell under Wine, with a stand-in
// installer of ours that records the command line it was given.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win32/installer_start_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

std::wstring beside_this_test(const std::wstring& name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// The arguments after the program, as the started program reads them.
std::vector<std::wstring> arguments_of(const std::wstring& command_line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW((L"program " + command_line).c_str(), &argc);
  std::vector<std::wstring> out(argv + 1, argv + argc);
  LocalFree(argv);
  return out;
}

TEST(InstallerWin32, QuotedArgumentsReadBackExactly) {
  std::vector<std::wstring> cases = {L"/P", L"", L"two words", L"say \"hi\"", L"C:\\dir with space\\",
                                     L"back\\\\\"slash", L"LAUNCHAPPARGS=a b", L"탭\t있음"};
  EXPECT_EQ(arguments_of(command_line_from(cases)), cases);
}

TEST(InstallerWin32, MsiexecComesFromTheSystemFolder) {
  std::wstring path = msiexec_path();
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(path, std::wstring(system) + L"\\msiexec.exe");
  EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(InstallerWin32, InstallerStartsWithExactlyItsOwnSwitches) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring record = std::wstring(temp) + L"qb-installer-record.txt";
  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"QB_INSTALLER_RECORD", record.c_str());

  // The running program's own start arguments (a link, a switch) are not
  // among these: an installer never sees them.
  std::vector<std::wstring> switches = {L"/P", L"/R", L"/UPDATE"};
  StartedInstaller started;
  ASSERT_EQ(start_installer(beside_this_test(L"installer_standin.exe"), switches, true, started), std::nullopt);
  ASSERT_NE(started.process, nullptr);
  ASSERT_EQ(WaitForSingleObject(started.process, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(started.process, &code);
  CloseHandle(started.process);
  EXPECT_EQ(code, 0u);

  std::ifstream in(narrow(record), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(widen(text.str()).c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  std::vector<std::wstring> seen(argv + 1, argv + argc);
  LocalFree(argv);
  EXPECT_EQ(seen, switches) << text.str();
  DeleteFileW(record.c_str());
}

TEST(InstallerWin32, MissingInstallerIsAnError) {
  StartedInstaller started;
  auto error = start_installer(beside_this_test(L"no-such-installer.exe"), {L"/P"}, false, started);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("could not be started"), std::string::npos);
}

}  // namespace
}  // namespace qb::win32
