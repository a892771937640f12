// The restart: the exit hook, then the instance lock let go, then the new
// start, then the end of this process; a failed start is answered, not hidden.
#include <gtest/gtest.h>

#include "recorded_answer.h"
#include "shell/services/process.h"
#include "shell/single_instance/instance_socket.h"

namespace qb {
namespace {

TEST(ProcessService, RestartReleasesTheInstanceBeforeStartingAgain) {
  std::string path = ::testing::TempDir() + "/qb-restart-" + std::to_string(::getpid()) + ".sock";
  std::unique_ptr<SingleInstance> instance;
  std::string error;
  ASSERT_EQ(SingleInstance::acquire(
                path, {{"prog", "sorvanehold://login?ticket=t1"}, "/"}, [](const HandOff&) {}, instance, error),
            SingleInstance::Outcome::primary)
      << error;

  std::vector<std::string> order;
  SingleInstance::Outcome new_start = SingleInstance::Outcome::failed;
  std::unique_ptr<SingleInstance> second;
  ProcessService::Hooks hooks;
  hooks.exit_hook = [&] { order.emplace_back("save"); };
  hooks.release_instance = [&] {
    order.emplace_back("release");
    instance.reset();
  };
  hooks.start_again = [&](std::string&) {
    order.emplace_back("start");
    // What the new process does first: it must become the instance, not hand off.
    std::string e;
    new_start = SingleInstance::acquire(
        path, {{"prog"}, "/"}, [](const HandOff&) {}, second, e);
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
  EXPECT_EQ(order, (std::vector<std::string>{"save", "release", "start", "exit"}));
  EXPECT_EQ(new_start, SingleInstance::Outcome::primary);
  EXPECT_EQ(exit_code, 0);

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
  failing.handle("exit", nlohmann::json::object(), nullptr, testing::recorder(refused));
  EXPECT_EQ(refused.error, "plugin:process|exit is not supported here");
}

}  // namespace
}  // namespace qb
