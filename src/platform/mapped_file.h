#pragma once
// A file's bytes mapped read-only: reading a large file this way takes pages
// the system can drop and read again, not memory of the program's own.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qb::platform {

class MappedFile {
 public:
  // None with the system's error text when the file cannot be opened or mapped.
  static std::optional<MappedFile> open(const std::string& path, std::string& error);
  ~MappedFile() { release(); }
  MappedFile(MappedFile&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {data_, size_}; }

 private:
  MappedFile() = default;
  // Unmaps the view; each system's file implements it.
  void release();
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qb::platform
