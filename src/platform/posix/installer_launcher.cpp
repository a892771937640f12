// This system runs no Windows installers, so an update stops here, after it
// was fetched and verified and before anything is written.
#include "platform/installer_launcher.h"

namespace qb::platform {

std::optional<std::string> launch_installer(const PreparedInstaller&, InstallMode) {
  return std::string("unsupported installer: this system does not run Windows installers");
}

}  // namespace qb::platform
