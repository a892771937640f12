/*
 * Runs one HTTP hop on a libcurl easy handle. The body, header and progress callbacks share a
 * HopState through libcurl's user pointer. The body callback reports the start once, enforces the
 * byte cap and forwards bytes to the sink; the progress callback polls the cancel flag. When a
 * callback aborts, curl_easy_perform fails, and the outcome then explains that failure from the
 * flags the callbacks left behind.
 */
#include "shell/services/curl_transfer.h"

#include <curl/curl.h>

namespace qb {
namespace {

// Per-hop state, living on perform_transfer_hop's stack only for the length of one transfer.
struct HopState {
  TransferSink* sink;
  const std::atomic<bool>* cancelled;
  CURL* easy;
  std::uint64_t max_bytes;
  std::uint64_t received = 0;
  bool started = false;
  bool too_large = false;
  bool refused = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<HopState*>(user);
  size_t bytes = size * count;
  // Status and length are read at the first body chunk, so a response with no body never calls the
  // sink's started.
  if (!hop->started) {
    hop->started = true;
    long status = 0;
    curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An announced length over the cap fails before anything is kept.
    if (hop->max_bytes && length > 0 && static_cast<std::uint64_t>(length) > hop->max_bytes) {
      hop->too_large = true;
      // Returning fewer bytes than given makes libcurl abort the transfer with a write error.
      return 0;
    }
    if (hop->sink->started)
      hop->sink->started(status, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  // For example, with a cap of 100, 90 bytes received and a 20-byte chunk, the hop fails and none
  // of that chunk reaches the sink.
  if (hop->max_bytes && hop->received + bytes > hop->max_bytes) {
    hop->too_large = true;
    return 0;
  }
  hop->received += bytes;
  if (hop->sink->body && !hop->sink->body(std::string_view(data, bytes))) {
    hop->refused = true;
    return 0;
  }
  return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<HopState*>(user);
  size_t bytes = size * count;
  if (hop->sink->header) hop->sink->header(std::string_view(data, bytes));
  return bytes;
}

// A nonzero return aborts the transfer, so cancellation takes effect at libcurl's next progress
// call.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<HopState*>(user)->cancelled->load() ? 1 : 0;
}

}  // namespace

long transfer_tls_options() { return CURLSSLOPT_REVOKE_BEST_EFFORT; }

bool is_redirection(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// For example, a 307 POST is followed as a POST with its body, while a 302 POST becomes a GET.
bool redirection_turns_into_get(long status, std::string_view method) {
  return (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
}

TransferOutcome perform_transfer_hop(void* handle, const TransferHop& hop, TransferSink& sink,
                                     const std::atomic<bool>& cancelled,
                                     const std::function<void(void* easy)>& prepare) {
  auto* e = static_cast<CURL*>(handle);
  TransferOutcome outcome;
  HopState state{&sink, &cancelled, e, hop.max_body_bytes};
  const TransferTimeouts& t = hop.timeouts;
  curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
  // Only the schemes in hop.protocols may be fetched.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, hop.protocols);
  // Every hop is checked by its caller before it is fetched, so libcurl follows nothing itself.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, transfer_tls_options());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t.connect_ms);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, t.low_speed_bytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t.low_speed_seconds);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, t.keepalive_idle_seconds);
  // Probes are sent at the same interval as the idle time before the first probe.
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, t.keepalive_idle_seconds);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &state);
  // prepare runs after the shared options, so it can set further options or override these.
  if (prepare) prepare(e);

  CURLcode code = curl_easy_perform(e);
  if (code != CURLE_OK) {
    // Cancellation is checked first, so a cancel is reported as such even if another flag was also
    // set.
    if (cancelled.load()) {
      outcome.error = transfer_cancelled_text;
    } else if (state.too_large) {
      outcome.error = transfer_too_large_text;
    } else if (state.refused) {
      // A refusal with no text of its own is reported with the too-large text.
      outcome.error = sink.refusal.empty() ? std::string(transfer_too_large_text) : sink.refusal;
    } else {
      outcome.error = curl_easy_strerror(code);
    }
    return outcome;
  }
  // CURLINFO_REDIRECT_URL is the address libcurl would have gone to. It is kept only for the five
  // followed statuses and only when it is not empty.
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &outcome.status);
  char* redirect = nullptr;
  curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &redirect);
  if (is_redirection(outcome.status) && redirect && *redirect) outcome.redirect = redirect;
  outcome.ok = true;
  return outcome;
}

}  // namespace qb
