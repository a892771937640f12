/*
 * Keeps unread response bodies by id, each with a read offset and a last-touched time, while
 * total_ tracks their summed size. Every add and read first drops bodies left untouched longer
 * than unread_for_. add then evicts the least recently touched bodies to stay under the byte cap.
 * read advances the offset and erases the body once its end is reached.
 */
#include "shell/services/http_bodies.h"

#include <algorithm>

namespace qb {

// total_ changes only here and in add, so it stays equal to the summed size of the kept bodies.
void HttpBodies::erase(std::map<std::uint64_t, Body>::iterator it) {
  total_ -= it->second.data.size();
  bodies_.erase(it);
}

void HttpBodies::drop_stale(Clock::time_point now) {
  for (auto it = bodies_.begin(); it != bodies_.end();) {
    // The next iterator is taken before erasing, because erase invalidates it.
    auto next = std::next(it);
    if (now - it->second.touched > unread_for_) erase(it);
    it = next;
  }
}

void HttpBodies::add(std::uint64_t rid, std::string data, Clock::time_point now) {
  drop_stale(now);
  // Adding an id that is already kept replaces the old body, and its size is subtracted first.
  drop(rid);
  // The body touched longest ago goes first: one being read is touched at every chunk.
  while (!bodies_.empty() && total_ + data.size() > max_total_bytes_) {
    erase(std::min_element(bodies_.begin(), bodies_.end(),
                           [](const auto& a, const auto& b) { return a.second.touched < b.second.touched; }));
  }
  total_ += data.size();
  bodies_[rid] = Body{std::move(data), 0, now};
}

std::optional<HttpBodies::Chunk> HttpBodies::read(std::uint64_t rid, std::size_t max_bytes, Clock::time_point now) {
  drop_stale(now);
  auto it = bodies_.find(rid);
  if (it == bodies_.end()) return std::nullopt;
  Body& body = it->second;
  // An empty body yields one empty chunk, marked done.
  std::size_t length = std::min(max_bytes, body.data.size() - body.offset);
  Chunk chunk{body.data.substr(body.offset, length), false};
  body.offset += length;
  body.touched = now;
  chunk.done = body.offset >= body.data.size();
  if (chunk.done) erase(it);
  return chunk;
}

void HttpBodies::drop(std::uint64_t rid) {
  auto it = bodies_.find(rid);
  if (it != bodies_.end()) erase(it);
}

}  // namespace qb
