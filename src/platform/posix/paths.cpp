/*
 * Resolves per-user folders from XDG variables, falling back to fixed places under HOME, and HOME
 * itself to /tmp when unset or empty. Each call reads the environment again.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qb::platform {
namespace {

std::string home_dir() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

std::string xdg_dir(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  // The XDG rules ignore relative values.
  if (value && value[0] == '/') return value;
  return home_dir() + "/" + fallback_under_home;
}

}  // namespace

std::string app_data_dir(const std::string& identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share") + "/" + identifier;
}

std::string user_config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::string app_config_dir(const std::string& identifier) { return user_config_home() + "/" + identifier; }

std::string app_cache_dir(const std::string& identifier) {
  return xdg_dir("XDG_CACHE_HOME", ".cache") + "/" + identifier;
}

std::string user_runtime_dir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value && value[0] == '/') return value;
  // A per-user folder named with the uid; mkdir failing because it exists is fine, as the check
  // below decides.
  std::string dir = "/tmp/sorvanehold-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat info {};
  // Someone else's folder of that name must not take our socket.
  if (lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0)
    return dir;
  // Otherwise the cache home is used, created only one level deep.
  std::string own = xdg_dir("XDG_CACHE_HOME", ".cache");
  mkdir(own.c_str(), 0700);
  return own;
}

std::string current_dir() {
  char buffer[4096];
  // Empty when getcwd fails, including a path longer than the buffer.
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace qb::platform
