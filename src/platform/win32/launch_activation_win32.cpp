#include "platform/launch_activation.h"

namespace qb::platform {

// Windows launchers give the program nothing of the kind.
LaunchActivation take_launch_activation() { return {}; }

}  // namespace qb::platform
