// JSON whose buffers are zeroed before release, for page messages and answers
// that may carry a secret (the session token).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/wiped_string.h"

namespace qb {

// Zeros every block before handing it back, so a string that grows by
// reallocation leaves no readable piece of itself behind.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_bytes(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipedText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// The parser's own token buffer, every string (short ones live inside their
// node) and every container of this type are wiped when released.
using WipedJson =
    nlohmann::basic_json<std::map, std::vector, WipedText, bool, std::int64_t, std::uint64_t, double, WipingAllocator>;

// A byte of page text as the JSON reader takes it. The reader keeps the token it
// is reading in a vector of its input's character type, and the allocator of
// that vector (std::allocator<PageByte> below) wipes.
enum class PageByte : unsigned char {};

// Reads a char range as PageBytes, by value.
class PageByteReader {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = PageByte;
  using difference_type = std::ptrdiff_t;
  using pointer = const PageByte*;
  using reference = PageByte;

  explicit PageByteReader(const char* at) : at_(at) {}
  PageByte operator*() const { return static_cast<PageByte>(static_cast<unsigned char>(*at_)); }
  PageByteReader& operator++() {
    ++at_;
    return *this;
  }
  bool operator==(const PageByteReader& other) const { return at_ == other.at_; }

 private:
  const char* at_;
};

// Parses page JSON so that no buffer of the reader keeps a readable copy once
// released; a discarded value when the text is not JSON.
inline WipedJson parse_wiped(std::string_view text) {
  return WipedJson::parse(PageByteReader(text.data()), PageByteReader(text.data() + text.size()), nullptr, false);
}

// Zeros the bytes of every string value in `value`, nested ones included.
inline void wipe_strings(nlohmann::json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    wipe_bytes(text.data(), text.size());
  } else if (value.is_structured()) {
    for (auto& item : value) wipe_strings(item);
  }
}

// The JSON text of `value`, built only in wiped buffers; the result is one
// exact allocation for the caller to wipe.
inline std::string wiped_dump(const nlohmann::json& value) {
  const WipedText text = WipedJson(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return {text.data(), text.size()};
}

}  // namespace qb

// The standard allocator for page bytes wipes what it releases.
template <>
struct std::allocator<qb::PageByte> {
  using value_type = qb::PageByte;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  constexpr allocator() noexcept = default;
  constexpr allocator(const allocator&) noexcept = default;
  template <class U>
  constexpr allocator(const allocator<U>&) noexcept {}
  constexpr allocator& operator=(const allocator&) = default;

  qb::PageByte* allocate(std::size_t n) { return qb::WipingAllocator<qb::PageByte>{}.allocate(n); }
  void deallocate(qb::PageByte* p, std::size_t n) noexcept { qb::WipingAllocator<qb::PageByte>{}.deallocate(p, n); }
  friend constexpr bool operator==(const allocator&, const allocator&) noexcept { return true; }
};
