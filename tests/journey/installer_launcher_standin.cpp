// The update journey's host starts a verified installer as the Windows host
// does: written under its fixed name into a fresh private folder and started
// with the shared command line. This system runs no Windows installers, so
// the program started is the journey's installer stand-in
// ($QB_INSTALLER_STANDIN), which gets the installer's path and parameters.
// Linked ahead of the libraries, this definition takes the place of the
// Linux one there.
#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/installer_launcher.h"
#include "platform/paths.h"
#include "platform/spawn.h"

namespace qb::platform {

std::optional<std::string> launch_installer(const PreparedInstaller& installer, InstallMode mode) {
  const char* standin = std::getenv("QB_INSTALLER_STANDIN");
  if (!standin || !*standin) return std::string("QB_INSTALLER_STANDIN names no installer stand-in");
  std::string pattern = user_runtime_dir() + "/sorvanehold-update-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (!mkdtemp(folder.data())) return "the installer folder could not be made: " + std::string(std::strerror(errno));
  std::string path;
  if (auto error = write_installer(folder.data(), installer, path)) return error;
  auto command = installer_command(installer.kind, "C:\\Windows\\System32", path, mode);
  if (!command) return std::string("the installer's path cannot be put on a command line");
  std::string error;
  if (!spawn_detached({standin, command->program, command->parameters}, error)) return error;
  return std::nullopt;
}

}  // namespace qb::platform
