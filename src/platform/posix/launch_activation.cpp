/*
 * Reads the activation token and startup id handed over at launch; only the token's variable is
 * then removed from the environment.
 */
#include "platform/launch_activation.h"

#include <cstdlib>

namespace qb::platform {

LaunchActivation take_launch_activation() {
  LaunchActivation launch;
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN")) launch.activation_token = token;
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) launch.startup_id = id;
  unsetenv("XDG_ACTIVATION_TOKEN");
  return launch;
}

}  // namespace qb::platform
