// Bytes of a secret whose memory is overwritten with zeros before release.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace qb {

// Zeros `size` bytes in a way the compiler may not drop as a dead store.
inline void wipe_bytes(void* data, std::size_t size) {
  volatile auto* p = static_cast<volatile unsigned char*>(data);
  while (size-- > 0) *p++ = 0;
}

// A text buffer that never reallocates behind the caller's back: assign()
// wipes the old bytes first, and the destructor wipes the whole capacity.
class WipedString {
 public:
  WipedString() = default;
  explicit WipedString(std::string_view text) { assign(text); }
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  ~WipedString() { clear(); }

  void assign(std::string_view text) {
    clear();
    text_.reserve(text.size());
    text_.assign(text.data(), text.size());
  }
  void assign(const void* data, std::size_t size) { assign(std::string_view(static_cast<const char*>(data), size)); }
  void clear() {
    wipe_bytes(text_.data(), text_.capacity());
    text_.clear();
  }

  std::string_view view() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace qb
