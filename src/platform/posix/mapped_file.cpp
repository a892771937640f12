/*
 * Maps a whole file read-only into memory and unmaps it on release. open closes the descriptor in
 * every case, as a mapping outlives it; an empty file succeeds with no mapping, leaving data_ null
 * and size 0.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb::platform {

std::optional<MappedFile> MappedFile::open(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  MappedFile file;
  if (fstat(fd, &info) != 0) {
    error = std::strerror(errno);
  } else if (info.st_size > 0) {
    void* data = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      error = std::strerror(errno);
    } else {
      file.data_ = static_cast<const char*>(data);
      file.size_ = static_cast<std::size_t>(info.st_size);
    }
  }
  // Only failures here set error, so a caller passing in leftover text gets a failure.
  bool failed = !error.empty();
  ::close(fd);
  if (failed) return std::nullopt;
  return file;
}

void MappedFile::release() {
  if (data_) munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace qb::platform
