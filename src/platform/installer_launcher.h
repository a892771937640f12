#pragma once
// Starting a verified installer: written under its fixed name into a fresh
// private folder, then started with the command line for its kind.
#include <optional>
#include <string>

#include "base/installer_command.h"

namespace qb::platform {

// Called on a worker thread. None once the installer runs, else why not.
std::optional<std::string> launch_installer(const PreparedInstaller& installer, InstallMode mode);

}  // namespace qb::platform
