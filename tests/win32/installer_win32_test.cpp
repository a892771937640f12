// Starting an installer through the shell under Wine, with a stand-in
// installer of ours that records the command line it was given.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win32/installer_start_win32.h"
#include "shell/services/updater/manifest.h"
#include "platform/win32/run_key_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

std::string beside_this_test(const std::string& name) {
  std::wstring path = current_executable_path();
  return narrow(path.substr(0, path.find_last_of(L"\\/") + 1)) + name;
}

// The arguments after the program, as Windows' own parser reads them.
std::vector<std::string> arguments_of(const std::string& command_line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(widen("program " + command_line).c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.push_back(narrow(argv[i]));
  LocalFree(argv);
  return out;
}

TEST(InstallerWin32, SharedQuotingReadsBackExactlyThroughWindowsParser) {
  std::vector<std::string> cases = {
      "/P", "", "two words", "say \"hi\"", "C:\\dir with space\\", "back\\\\\"slash", "LAUNCHAPPARGS=a b", "탭\t있음"};
  EXPECT_EQ(arguments_of(join_windows_arguments(cases)), cases);
}

TEST(InstallerWin32, MsiexecComesFromTheSystemFolder) {
  auto command = msi_installer_command(system_folder(), "C:\\temp dir\\update-installer.msi", InstallMode::passive);
  ASSERT_TRUE(command);
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(command->program, narrow(system) + "\\msiexec.exe");
  EXPECT_NE(GetFileAttributesW(widen(command->program).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(arguments_of(command->parameters),
            (std::vector<std::string>{"/i", "C:\\temp dir\\update-installer.msi", "/passive", "/promptrestart",
                                      "AUTOLAUNCHAPP=True"}));
}

TEST(InstallerWin32, InstallerStartsWithItsOwnSwitchesOnly) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring record = std::wstring(temp) + L"qb-installer-record.txt";
  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"QB_INSTALLER_RECORD", record.c_str());

  // This test process was itself started with arguments of its own; the
  // installer's command line is built without any start argument.
  auto command = nsis_installer_command(beside_this_test("installer_standin.exe"), InstallMode::passive);
  ASSERT_TRUE(command);
  StartedInstaller started;
  ASSERT_EQ(start_installer(*command, true, started), std::nullopt);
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
  std::vector<std::string> seen;
  for (int i = 1; i < argc; ++i) seen.push_back(narrow(argv[i]));
  LocalFree(argv);
  EXPECT_EQ(seen, (std::vector<std::string>{"/P", "/R", "/UPDATE"})) << text.str();
  DeleteFileW(record.c_str());
}

TEST(InstallerWin32, MissingInstallerIsAnError) {
  StartedInstaller started;
  auto error = start_installer({beside_this_test("no-such-installer.exe"), "/P"}, false, started);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("could not be started"), std::string::npos);
}

// The Windows build looks for the Windows entry of the update manifest.
TEST(InstallerWin32, ThisBuildIsNamedWindowsInTheManifest) {
  EXPECT_EQ(build_os, "windows");
  EXPECT_EQ(build_arch, "x86_64");
}

}  // namespace
}  // namespace qb::win32
