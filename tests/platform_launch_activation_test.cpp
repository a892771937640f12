// What the launcher put into the environment is read once; the activation token does not reach
// the programs this one starts, while the toolkit still finds the startup id.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/launch_activation.h"

namespace qb::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(LaunchActivation, TakesTheTokenAndLeavesTheStartupIdForTheToolkit) {
  setenv("XDG_ACTIVATION_TOKEN", "47c17de8f1a11aa2", 1);
  setenv("DESKTOP_STARTUP_ID", "launcher-1-host-sorvanehold-0_TIME1234", 1);
  LaunchActivation launch = take_launch_activation();
  EXPECT_EQ(launch.activation_token, "47c17de8f1a11aa2");
  EXPECT_EQ(launch.startup_id, "launcher-1-host-sorvanehold-0_TIME1234");
  EXPECT_EQ(env("XDG_ACTIVATION_TOKEN"), std::nullopt);
  EXPECT_EQ(env("DESKTOP_STARTUP_ID"), "launcher-1-host-sorvanehold-0_TIME1234");

  // Taken once: a second read finds no token.
  EXPECT_EQ(take_launch_activation().activation_token, "");
  unsetenv("DESKTOP_STARTUP_ID");
  EXPECT_TRUE(take_launch_activation().empty());
}

}  // namespace
}  // namespace qb::platform
