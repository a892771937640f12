// The single-instance hand-off between two real processes under Wine, through
// the local socket interface the program's single instance uses.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/local_socket.h"
#include "platform/win32/instance_pipe_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

// Runs the helper beside this test and answers its exit code.
int run_later_start(const std::wstring& arguments) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring helper(self);
  // The helper is expected beside this test's executable.
  helper = helper.substr(0, helper.find_last_of(L"\\/") + 1) + L"instance_helper.exe";
  // The quoted helper path leads the command line because the helper parses the whole line and
  // skips its first token; command.data() is passed since CreateProcessW needs a writable buffer.
  std::wstring command = L"\"" + helper + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(helper.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "helper did not start: " << system_error_text(GetLastError());
    return -1;
  }
  // Waits at most 30 s; a helper still running then reports STILL_ACTIVE instead of one of its
  // codes, and 99 stays only if the query fails.
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}

// Messages are added on the listener's thread and awaited on the test thread, both under the lock.
struct Inbox {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> messages;
  // False if fewer than count messages have arrived within 10 s.
  bool wait_for(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return messages.size() >= count; });
  }
};

std::unique_ptr<platform::LocalSocketServer> listen(const std::string& name,
                                                    std::function<void(std::string)> on_message) {
  // Fails the test if no server was made or taken comes back true; callers still check the
  // returned pointer.
  bool taken = false;
  std::string error;
  auto server = platform::local_socket_listen(name, std::move(on_message), taken, error);
  EXPECT_TRUE(server) << error;
  EXPECT_FALSE(taken);
  return server;
}

std::unique_ptr<platform::LocalSocketServer> listen_into(const std::string& name, Inbox& inbox) {
  // The callback holds inbox by reference, so the server must be destroyed before the inbox;
  // declaring it after the inbox in each test ensures that.
  return listen(name, [&inbox](std::string message) {
    std::lock_guard<std::mutex> guard(inbox.lock);
    inbox.messages.push_back(std::move(message));
    inbox.arrived.notify_all();
  });
}

TEST(InstanceWin32, LaterStartsHandTheirArgumentsToTheRunningOne) {
  Inbox inbox;
  auto server = listen_into("qb-test-handoff", inbox);
  ASSERT_TRUE(server);
  EXPECT_EQ(run_later_start(L"qb-test-handoff sorvanehold://login?ticket=t1"), 0);
  EXPECT_EQ(run_later_start(L"qb-test-handoff \"두 번째 시작\" --flag"), 0);
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.messages[0], "sorvanehold://login?ticket=t1");
  // The quoted argument stays whole, and the arguments are joined by a line feed.
  EXPECT_EQ(inbox.messages[1], "두 번째 시작\n--flag");
}

// The later start permits the running one to the front before its message
// goes out, and names that process: the one the listener runs in, not itself.
TEST(InstanceWin32, LaterStartPermitsTheListenerToTheFrontBeforeItsMessage) {
  std::wstring event_name = L"qb-test-front-" + std::to_wstring(GetCurrentProcessId());
  // Manual-reset and initially clear, so once the helper sets it, it stays set for later checks;
  // its name carries this process's id, the listener pid the helper is given.
  HANDLE permitted = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_TRUE(permitted);
  // Nobody listens yet: nothing to permit.
  EXPECT_EQ(run_later_start(L"@front qb-test-front link"), 1);
  // With no listener, the helper returned 1 without setting the event.
  EXPECT_EQ(WaitForSingleObject(permitted, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  Inbox inbox;
  bool permitted_first = false;
  auto server = listen("qb-test-front", [&](std::string message) {
    std::lock_guard<std::mutex> guard(inbox.lock);
    // Sampled under the lock when the message arrives; the helper sets the event 300 ms late, so a
    // permit made after sending would show here as false.
    permitted_first = WaitForSingleObject(permitted, 0) == WAIT_OBJECT_0;
    inbox.messages.push_back(std::move(message));
    inbox.arrived.notify_all();
  });
  ASSERT_TRUE(server);
  EXPECT_EQ(run_later_start(L"@front qb-test-front link"), 0);
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.messages[0], "link");
  EXPECT_EQ(WaitForSingleObject(permitted, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "never permitted";
  {
    std::lock_guard<std::mutex> guard(inbox.lock);
    // Locked because permitted_first was written on the listener's thread.
    EXPECT_TRUE(permitted_first) << "the message arrived before the permit";
  }
  // The server goes first, since its callback waits on the event handle.
  server.reset();
  CloseHandle(permitted);
}

TEST(InstanceWin32, StartAfterTheRunningOneEndedRunsItself) {
  Inbox inbox;
  auto server = listen_into("qb-test-ended", inbox);
  ASSERT_TRUE(server);
  // Resetting stops the listener before the helper runs, so the helper finds nobody, listens
  // itself and exits with 1.
  server.reset();
  EXPECT_EQ(run_later_start(L"qb-test-ended link"), 1);
  // And it took nothing for the instance that has gone.
  EXPECT_TRUE(inbox.messages.empty());
}

// The longest hand-off the program sends arrives; a longer one is refused and
// the listener goes on.
TEST(InstanceWin32, AHandOffUpToTheLimitArrivesAndALongerOneIsRefused) {
  Inbox inbox;
  auto server = listen_into("qb-test-big", inbox);
  ASSERT_TRUE(server);
  // @longest is exactly local_socket_max_message bytes and @too-long one byte more; the last
  // message shows the listener survived the refusal.
  EXPECT_EQ(run_later_start(L"qb-test-big @longest"), 0);
  EXPECT_EQ(run_later_start(L"qb-test-big @too-long"), 2);
  EXPECT_EQ(run_later_start(L"qb-test-big after"), 0);
  ASSERT_TRUE(inbox.wait_for(2));
  std::lock_guard<std::mutex> guard(inbox.lock);
  // Exactly two: the refused message never reached the inbox.
  ASSERT_EQ(inbox.messages.size(), 2u);
  EXPECT_EQ(inbox.messages[0], std::string(platform::local_socket_max_message, 'x'));
  EXPECT_EQ(inbox.messages[1], "after");
}

}  // namespace
}  // namespace qb::win32
