#include "platform/relaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/spawn.h"

namespace qb::platform {

bool start_self_again(std::string& error) {
  std::vector<char> path(4096);
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) {
    error = std::string("cannot find this program's file: ") + std::strerror(errno);
    return false;
  }
  // No start argument is passed on: a sign-in link's ticket is single use.
  return spawn_detached({std::string(path.data(), static_cast<std::size_t>(length))}, error);
}

}  // namespace qb::platform
