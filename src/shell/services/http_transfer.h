#pragma once
// One HTTP exchange on libcurl, held to a URL scope at every hop.
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/url.h"
#include "shell/services/curl_transfer.h"

namespace qb {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::string body;
  bool has_body = false;
};

struct HttpResult {
  bool ok = false;
  std::string error;  // when not ok
  long status = 0;
  std::string status_text;
  std::string url;  // after redirections
  HeaderList headers;
  std::string body;
};

// Shared connection cache, cookies, DNS and TLS sessions for all transfers,
// the cookie file they are kept in, and the transfer handles themselves: a
// handle keeps the parsed CA store, so a new connection to a known host does
// not read the system's certificate bundle again.
class HttpClientState {
 public:
  explicit HttpClientState(std::string cookie_file);
  ~HttpClientState();
  HttpClientState(const HttpClientState&) = delete;
  HttpClientState& operator=(const HttpClientState&) = delete;

  void* share() const { return share_; }
  const std::string& cookie_file() const { return cookie_file_; }
  // True for the first transfer only, which loads the cookie file.
  bool take_first_load();

  // A handle with every option at its default (null when none can be made);
  // give it back when the transfer is over, saying whether an answer set
  // cookies (the cookie file is then written). Safe from any thread.
  void* take_handle();
  void give_handle(void* handle, bool cookies_changed);

  // True when libcurl's built-in CA bundle file is there. libcurl keeps a
  // parsed CA store only when no CA folder is set besides the bundle, and the
  // system's library sets both; the bundle holds the same certificates.
  bool ca_bundle_alone() const { return ca_bundle_alone_; }

 private:
  bool ca_bundle_alone_ = false;
  void* share_ = nullptr;
  std::string cookie_file_;
  std::atomic<bool> loaded_{false};
  std::mutex idle_lock_;
  std::vector<void*> idle_;
};

// Blocks until done, failed or cancelled. Every URL (the first and each
// redirection target) is checked against scope before connecting.
HttpResult perform_http(const HttpRequest& request, const UrlScope& scope, HttpClientState& state,
                        const std::atomic<bool>& cancelled, const TransferTimeouts& timeouts = {});

// A header that would change the request's shape (line breaks, a colon in
// the name, an empty name) or a method that is not an HTTP token.
bool is_valid_header(const std::string& name, const std::string& value);
bool is_valid_method(const std::string& method);

// The standard reason phrase, for answers (HTTP/2) that carry none.
std::string canonical_reason(long status);

}  // namespace qb
