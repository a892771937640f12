#pragma once
// The updater's HTTPS GET: the manifest and the installer. HTTPS only, for the
// first address and every redirection; the body is capped.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

struct UpdateFetchRequest {
  std::string url;
  std::string accept;  // the Accept header
  std::string user_agent;
  std::uint64_t max_bytes = 0;
  // When set, a successful answer's body is written to this file as it
  // arrives (created or emptied first) instead of being kept in `body`.
  std::string body_file;
};

struct UpdateFetchProgress {
  // Once the answer's headers are in: its length, or none when not announced.
  std::function<void(std::optional<std::uint64_t>)> started;
  std::function<void(std::size_t)> chunk;  // bytes just received
};

struct UpdateFetchResult {
  bool ok = false;
  std::string error;  // when not ok
  long status = 0;
  std::string body;
  std::uint64_t body_bytes = 0;  // the size of the body, kept or written
};

// True for an absolute https address (any letter case of the scheme).
bool update_url_allowed(std::string_view url);

// Blocks until done, failed or cancelled; run it on a worker thread. Progress
// is reported for successful (2xx) answers only.
UpdateFetchResult fetch_for_update(const UpdateFetchRequest& request, const UpdateFetchProgress* progress,
                                   const std::atomic<bool>& cancelled);

}  // namespace qb
