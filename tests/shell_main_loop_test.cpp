// Work posted to the main loop runs on the loop's thread, also when it is posted before the loop
// runs: a hand-off from a later start that arrives during start-up must not call GTK or WebKit
// from the listener thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/main_loop.h"
#include "shell/single_instance/instance_socket.h"

namespace qb {
namespace {

TEST(MainLoop, AHandOffDuringStartUpWaitsForTheLoopAndRunsOnItsThread) {
  auto dir = std::filesystem::temp_directory_path() / ("qb-loop-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = single_instance_socket_path(dir.string(), "kr.sorvanehold.desktopchat");
  const auto main_thread = std::this_thread::get_id();
  ASSERT_TRUE(platform::on_main_thread());

  std::mutex mutex;
  std::vector<std::thread::id> ran_on;
  std::atomic<int> arrived{0};
  std::unique_ptr<SingleInstance> running;
  std::string error;
  ASSERT_EQ(SingleInstance::acquire(
                path, {{"p"}, "/"},
                [&](const HandOff&) {
                  ++arrived;
                  platform::post_to_main([&] {
                    std::lock_guard<std::mutex> lock(mutex);
                    ran_on.push_back(std::this_thread::get_id());
                  });
                },
                running, error),
            SingleInstance::Outcome::primary)
      << error;

  // The later start, from another thread, while this one has not started its loop.
  std::thread later([&] {
    std::unique_ptr<SingleInstance> none;
    std::string e;
    EXPECT_EQ(SingleInstance::acquire(
                  path, {{"p", "sorvanehold://login?ticket=x"}, "/"}, [](const HandOff&) {}, none, e),
              SingleInstance::Outcome::handed_off);
  });
  later.join();
  for (int i = 0; i < 100 && arrived == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(arrived, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(ran_on.empty()) << "the task ran on the listener thread before the loop started";
  }

  platform::post_to_main([] { platform::quit_main_loop(); });
  platform::run_main_loop();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(ran_on.size(), 1u);
    EXPECT_EQ(ran_on[0], main_thread);
  }
  running.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qb
