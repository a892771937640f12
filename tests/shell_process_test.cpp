// The restart: the exit hook, then the new start, then the end of this
// process; the listener stays until the end, and a failed start is answered,
// not hidden.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "recorded_answer.h"
#include "shell/services/process.h"
#include "shell/single_instance/instance_socket.h"

namespace qb {
namespace {

TEST(ProcessService, RestartKeepsListeningUntilTheProcessEnds) {
  std::string path = ::testing::TempDir() + "/qb-restart-" + std::to_string(::getpid()) + ".sock";
  // The socket's lock file stays after the instances end; the test removes it, passed or not.
  struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() {
      std::remove(path.c_str());
      std::remove((path + ".lock").c_str());
    }
  } removed_at_end{path};
  std::unique_ptr<SingleInstance> instance;
  std::string error;
  std::atomic<int> hand_offs{0};
  ASSERT_EQ(SingleInstance::acquire(
                path, {{"prog", "sorvanehold://login?ticket=t1"}, "/"}, [&](const HandOff&) { ++hand_offs; }, instance,
                error),
            SingleInstance::Outcome::primary)
      << error;

  std::vector<std::string> order;
  SingleInstance::Outcome new_start = SingleInstance::Outcome::failed;
  std::unique_ptr<SingleInstance> second;
  std::thread new_process;
  ProcessService::Hooks hooks;
  hooks.exit_hook = [&] { order.emplace_back("save"); };
  hooks.instance_leaving = [&](bool leaving) {
    order.emplace_back(leaving ? "leaving" : "staying");
    instance->set_leaving(leaving);
  };
  hooks.start_again = [&](std::string&) {
    order.emplace_back("start");
    // The new process starts while this one still listens: it must become the instance, not hand off.
    new_process = std::thread([&] {
      std::string e;
      new_start = SingleInstance::acquire(
          path, {{"prog"}, "/"}, [](const HandOff&) {}, second, e);
    });
    return true;
  };
  int exit_code = -1;
  hooks.exit = [&](int code) {
    order.emplace_back("exit");
    exit_code = code;
  };
  ProcessService service(hooks);
  testing::RecordedAnswer restarted;
  service.handle("restart", nlohmann::json::object(), nullptr, testing::recorder(restarted));
  EXPECT_TRUE(restarted.answered && restarted.ok) << restarted.error;
  EXPECT_EQ(order, (std::vector<std::string>{"save", "leaving", "start", "exit"}));
  EXPECT_EQ(exit_code, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(hand_offs, 0) << "the new process handed off to the ending one";
  instance.reset();  // the process ends
  new_process.join();
  EXPECT_EQ(new_start, SingleInstance::Outcome::primary);
  second.reset();

  ASSERT_EQ(SingleInstance::acquire(
                path, {{"prog"}, "/"}, [&](const HandOff&) { ++hand_offs; }, instance, error),
            SingleInstance::Outcome::primary)
      << error;
  order.clear();
  hooks.start_again = [](std::string& e) {
    e = "no such file";
    return false;
  };
  hooks.exit = [](int) { ADD_FAILURE() << "a failed restart must not end the program"; };
  ProcessService failing(hooks);
  testing::RecordedAnswer rejected, refused;
  failing.handle("restart", nlohmann::json::object(), nullptr, testing::recorder(rejected));
  EXPECT_FALSE(rejected.ok);
  EXPECT_EQ(rejected.error, "cannot restart: no such file");
  EXPECT_EQ(order, (std::vector<std::string>{"save", "leaving", "staying"}));
  // Still the running instance: a later start hands its link over.
  std::unique_ptr<SingleInstance> later;
  EXPECT_EQ(SingleInstance::acquire(
                path, {{"prog", "sorvanehold://login?ticket=t2"}, "/"}, [](const HandOff&) {}, later, error),
            SingleInstance::Outcome::handed_off)
      << error;
  EXPECT_EQ(later, nullptr);
  for (int i = 0; i < 100 && hand_offs == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(hand_offs, 1);
  failing.handle("exit", nlohmann::json::object(), nullptr, testing::recorder(refused));
  EXPECT_EQ(refused.error, "plugin:process|exit is not supported here");
}

}  // namespace
}  // namespace qb
