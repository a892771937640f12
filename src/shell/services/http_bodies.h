#pragma once
// The answer bodies the page has yet to read. A body the page does not read soon after its
// answer (a 401 it never looks at, a failed image) is dropped, and the total kept is capped, so
// a long session does not grow without limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qb {

class HttpBodies {
 public:
  using Clock = std::chrono::steady_clock;

  struct Chunk {
    std::string bytes;
    bool done = false;
  };

  HttpBodies(std::chrono::milliseconds unread_for, std::size_t max_total_bytes)
      : unread_for_(unread_for), max_total_bytes_(max_total_bytes) {}

  // Keeps a body; the others that were touched longest ago go first when the total would pass
  // the cap (a single body larger than the cap is still kept, alone).
  void add(std::uint64_t rid, std::string data, Clock::time_point now);
  // The next chunk of at most max_bytes; the body is gone once it is done. None when unknown,
  // read to the end, dropped, or not read for too long.
  std::optional<Chunk> read(std::uint64_t rid, std::size_t max_bytes, Clock::time_point now);
  void drop(std::uint64_t rid);

  std::size_t count() const { return bodies_.size(); }
  std::size_t total_bytes() const { return total_; }

 private:
  struct Body {
    std::string data;
    std::size_t offset = 0;
    Clock::time_point touched;
  };
  void drop_stale(Clock::time_point now);
  void erase(std::map<std::uint64_t, Body>::iterator it);

  std::chrono::milliseconds unread_for_;
  std::size_t max_total_bytes_;
  std::map<std::uint64_t, Body> bodies_;
  std::size_t total_ = 0;
};

}  // namespace qb
