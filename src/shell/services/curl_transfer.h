#pragma once
// One hop of an HTTP transfer on libcurl, with what every caller shares: the
// options, the body sink and its cap, timeouts, the redirection rule and the
// error texts. The callers (the page's requests, the updater) walk the hops
// and check each address against their own rule before it is fetched.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// How long a transfer may wait. A server that accepts and never answers, or a connection that
// stalls, ends the request with a network error instead of holding a worker for good.
struct TransferTimeouts {
  long connect_ms = 15000;      // TCP and TLS set-up
  long low_speed_seconds = 30;  // fails when below low_speed_bytes a second for this long
  long low_speed_bytes = 1;
  long keepalive_idle_seconds = 30;  // TCP keep-alive probes on an idle connection
};

constexpr int max_redirections = 10;

// 301, 302, 303, 307 and 308 are followed; any other status (300, 304, ...) is the answer.
bool is_redirection(long status);

// Whether following `status` turns the request into a GET without its body:
// 303 for anything but HEAD, 301 and 302 for POST (what browsers do).
bool redirection_turns_into_get(long status, std::string_view method);

// The hop's answer as it arrives. Each is optional.
struct TransferSink {
  // Once, before the first byte of the body: the status and the announced length.
  std::function<void(long status, std::optional<std::uint64_t> length)> started;
  // The body's bytes; false stops the transfer, failing with `refusal`.
  std::function<bool(std::string_view bytes)> body;
  std::function<void(std::string_view line)> header;  // each header line, status lines included
  std::string refusal;
};

struct TransferHop {
  std::string url;
  const char* protocols = "https";   // CURLOPT_PROTOCOLS_STR
  std::uint64_t max_body_bytes = 0;  // 0: no cap
  TransferTimeouts timeouts;
};

struct TransferOutcome {
  bool ok = false;
  std::string error;  // when not ok
  long status = 0;
  std::string redirect;  // the next address when the answer is a redirection
};

// The TLS options every hop sets (CURLOPT_SSL_OPTIONS): Schannel's revocation check is best
// effort, so a revocation server that cannot be reached (filtered networks) fails no request,
// while a certificate known to be revoked still does. Other TLS libraries ignore it.
long transfer_tls_options();

// The transfer texts every caller reports.
inline constexpr std::string_view transfer_cancelled_text = "request cancelled";
inline constexpr std::string_view transfer_too_large_text = "response body too large";
inline constexpr std::string_view transfer_no_handle_text = "cannot create an HTTP transfer";
inline constexpr std::string_view transfer_redirections_text = "too many redirections";

// Sets the shared options on `easy` (a handle from curl_easy_init or after
// curl_easy_reset), runs the hop and reads its outcome. The caller sets the
// method, headers, body and any connection sharing before or through `prepare`.
TransferOutcome perform_transfer_hop(void* easy, const TransferHop& hop, TransferSink& sink,
                                     const std::atomic<bool>& cancelled,
                                     const std::function<void(void* easy)>& prepare = {});

}  // namespace qb
