#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qb::platform {
namespace {

std::string system_error(int code) {
  return std::string(std::strerror(code)) + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::optional<std::string> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string folder = ".";
  std::string name = path;
  if (auto slash = path.rfind('/'); slash != std::string::npos) {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  std::string temp = folder + "/." + name + ".XXXXXX";
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  int fd = mkstemp(templ.data());
  if (fd < 0) return system_error(errno);
  // A replaced file keeps its permissions; a new one gets the usual ones.
  struct stat existing {};
  mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  int error = fchmod(fd, mode) == 0 ? 0 : errno;
  for (std::size_t written = 0; error == 0 && written < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else
      written += static_cast<std::size_t>(n);
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(templ.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(templ.data());
    return system_error(error);
  }
  return std::nullopt;
}

}  // namespace qb::platform
