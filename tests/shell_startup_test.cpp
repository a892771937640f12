// The definition's thread: a real 8 MiB stack, its name, and a failure on it
// reaching the start-up routine instead of ending the process unexplained.
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

#include "platform/big_stack_thread.h"

namespace qb {
namespace {

TEST(DefinitionThread, RunsOnALargeNamedStackAndIsJoined) {
  std::size_t stack = 0;
  char name[32] = {};
  bool ran = false;
  std::string error;
  ASSERT_TRUE(platform::run_on_thread_with_stack(
      std::size_t{8} * 1024 * 1024, "qb-definition",
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        // Deep enough to overflow a small stack, well inside 8 MiB.
        volatile char big[6 * 1024 * 1024];
        big[0] = 1;
        big[sizeof big - 1] = 1;
        ran = big[0] == 1;
      },
      error))
      << error;
  EXPECT_TRUE(ran);  // joined: the result is there when the call returns
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "qb-definition");
}

TEST(DefinitionThread, AFailureOnTheThreadComesBackToTheCaller) {
  std::string error;
  EXPECT_THROW(
      platform::run_on_thread_with_stack(
          std::size_t{8} * 1024 * 1024, "qb-definition", [] { throw std::runtime_error("bad constant"); }, error),
      std::runtime_error);
}

}  // namespace
}  // namespace qb
