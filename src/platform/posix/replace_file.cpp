#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

namespace qb::platform {
namespace {

std::string system_error(int code) {
  return std::string(std::strerror(code)) + " (error " + std::to_string(code) + ")";
}

// A fresh hidden name beside the target, within the folder's limit on a name's length.
std::string temporary_name(const std::string& folder, const std::string& name, std::mt19937_64& random) {
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  std::size_t max = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i) suffix += letters[random() % (sizeof letters - 1)];
  std::size_t keep = std::min(name.size(), max - std::min(max, suffix.size() + 1));
  // Cut on a character's first byte, so the name stays UTF-8.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return (folder == "/" ? "" : folder) + "/." + name.substr(0, keep) + suffix;
}

}  // namespace

std::optional<std::string> write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string folder = ".";
  std::string name = path;
  if (auto slash = path.rfind('/'); slash != std::string::npos) {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  // A new file gets what the user's umask leaves of 0666, as any program's
  // would: the system applies it at creation.
  std::mt19937_64 random(std::random_device{}());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = temporary_name(folder, name, random);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return system_error(errno);
  }
  if (fd < 0) return system_error(EEXIST);
  // A replaced file keeps its permissions.
  struct stat existing {};
  int error = stat(path.c_str(), &existing) == 0 && fchmod(fd, existing.st_mode & 07777) != 0 ? errno : 0;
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
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return system_error(error);
  }
  return std::nullopt;
}

}  // namespace qb::platform
