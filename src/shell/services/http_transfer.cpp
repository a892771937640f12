/*
 * Performs one page HTTP request with libcurl, hop by hop, following redirections itself so each
 * target is checked against the page's URL scope. HttpClientState owns a share handle for cookies,
 * DNS, TLS sessions and connections, guarded by one mutex per lock kind, and a pool of idle easy
 * handles. HandleLease borrows a handle for one hop and gives it back, flushing the cookie jar
 * when that hop's answer set cookies. perform_http builds the options in a prepare callback passed
 * to perform_transfer_hop, collects headers and body into a hop result, and returns the result of
 * the last hop.
 */
#include "shell/services/http_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/utf8_path.h"

namespace qb {
namespace {

// A cap of 512 MiB for one answer body, passed to every hop.
constexpr std::size_t max_body_bytes = 512u << 20;

// One mutex per kind of curl lock data, indexed by the data argument; it is global so the
// plain-function callbacks can reach it.
std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks[data].lock(); }
void unlock_share(CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); }

// Trims isspace characters at both ends, which also strips the CR LF that ends each header line.
std::string trim(std::string text) {
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
  text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
  return text;
}

// Only a is lower-cased, so b must already be given in lower case.
bool same_name(const std::string& a, const char* b) {
  std::string lower = a;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == b;
}

// A new status line (100 Continue, a redirection) starts a new header set.
void read_header_line(std::string_view data, HttpResult& result, bool& sets_cookie) {
  // For "HTTP/1.1 404 Not Found", the text after the second space gives "Not Found". "HTTP/2 200"
  // has no second space and gives "", which is filled in later from canonical_reason.
  std::string line(data);
  if (line.rfind("HTTP/", 0) == 0) {
    result.headers.clear();
    std::string rest = trim(line);
    auto first = rest.find(' ');
    auto second = first == std::string::npos ? std::string::npos : rest.find(' ', first + 1);
    result.status_text = second == std::string::npos ? "" : rest.substr(second + 1);
    return;
  }
  auto colon = line.find(':');
  // Lines with no colon, or with a colon first, are skipped, and header names keep the case they
  // arrived in.
  if (colon != std::string::npos && colon > 0) {
    std::string name = trim(line.substr(0, colon));
    if (same_name(name, "set-cookie")) sets_cookie = true;
    result.headers.emplace_back(std::move(name), trim(line.substr(colon + 1)));
  }
}

// A URL curl cannot parse gives "", so two such URLs compare as the same host.
std::string host_of(const std::string& url) {
  std::string host;
  CURLU* parsed = curl_url();
  char* part = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  return host;
}

// At most this many idle handles are kept: one per worker that ran a transfer.
constexpr std::size_t max_idle_handles = 8;

// The lease borrows a handle when built and returns it when destroyed; if curl_easy_init failed,
// the lease is empty and nothing is given back.
class HandleLease {
 public:
  explicit HandleLease(HttpClientState& state) : state_(state), easy_(static_cast<CURL*>(state.take_handle())) {}
  ~HandleLease() {
    if (easy_) state_.give_handle(easy_, cookies_changed_);
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* get() const { return easy_; }
  explicit operator bool() const { return easy_ != nullptr; }
  void cookies_changed() { cookies_changed_ = true; }

 private:
  HttpClientState& state_;
  CURL* easy_;
  bool cookies_changed_ = false;
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpClientState::HttpClientState(std::string cookie_file) : cookie_file_(std::move(cookie_file)) {
  // Global init runs each time a state is constructed.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  // Sharing cookies gives every handle and worker one cookie jar.
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  share_ = share;
  // A probe handle checks whether curl's default CA bundle file exists; if it does, each hop
  // clears the CA path so only the bundle is used.
  if (CURL* probe = curl_easy_init()) {
    char* bundle = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle && *bundle)
      ca_bundle_alone_ = std::ifstream(utf8_path(bundle)).good();
    curl_easy_cleanup(probe);
  }
}

HttpClientState::~HttpClientState() {
  // Only pooled handles are cleaned here; a handle still on lease is not.
  for (void* easy : idle_) curl_easy_cleanup(static_cast<CURL*>(easy));
  curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void* HttpClientState::take_handle() {
  {
    std::lock_guard<std::mutex> hold(idle_lock_);
    // Handles are reused last-in first-out.
    if (!idle_.empty()) {
      void* easy = idle_.back();
      idle_.pop_back();
      return easy;
    }
  }
  // A new handle is made outside the lock and may be null.
  return curl_easy_init();
}

void HttpClientState::give_handle(void* handle, bool cookies_changed) {
  auto* easy = static_cast<CURL*>(handle);
  // The cookie jar is written after a transfer whose answer set cookies, so the file always holds
  // what the shared jar holds; a request that changed nothing writes nothing.
  if (cookies_changed) curl_easy_setopt(easy, CURLOPT_COOKIELIST, "FLUSH");
  // Options and request state go; the handle's CA store cache stays.
  curl_easy_reset(easy);
  {
    std::lock_guard<std::mutex> hold(idle_lock_);
    // When the pool already holds 8 handles, the returned one is destroyed instead.
    if (idle_.size() < max_idle_handles) {
      idle_.push_back(easy);
      return;
    }
  }
  curl_easy_cleanup(easy);
}

// Across all threads, exactly one caller gets true. Only that hop loads the cookie file into the
// shared jar; later hops pass "", which turns on the cookie engine without reading the file again.
bool HttpClientState::take_first_load() { return !loaded_.exchange(true); }

bool is_valid_header(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    // Control bytes, space, DEL, non-ASCII bytes and ':' are refused in a name.
    if (c <= 32 || c >= 127 || c == ':') return false;
  }
  // CR, LF and NUL are refused in a value, so a value cannot begin another header line.
  return value.find_first_of("\r\n", 0) == std::string::npos && value.find('\0') == std::string::npos;
}

bool is_valid_method(const std::string& method) {
  // The method must be a token of letters, digits and these marks: "M-SEARCH" passes, "GET /"
  // fails.
  static const std::string token_marks = "!#$%&'*+-.^_`|~";
  return !method.empty() && std::all_of(method.begin(), method.end(), [](unsigned char c) {
    return std::isalnum(c) || token_marks.find(static_cast<char>(c)) != std::string::npos;
  });
}

// Used only when the status line carried no reason text; codes not listed give "".
std::string canonical_reason(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

HttpResult perform_http(const HttpRequest& request, const UrlScope& scope, HttpClientState& state,
                        const std::atomic<bool>& cancelled, const TransferTimeouts& timeouts) {
  HttpResult result;
  std::string method = request.method;
  std::string url = request.url;
  // These are copies because a redirection may change the method, URL, headers and body flag for
  // later hops.
  HeaderList headers = request.headers;
  bool send_body = request.has_body;
  // Every redirection target is compared with this first host, not with the previous hop's host.
  const std::string first_host = host_of(url);

  for (int hop_index = 0;; ++hop_index) {
    // Each hop, redirection targets included, is checked against the scope before any transfer.
    if (!url_in_scope(scope, url)) {
      result.error = url_scope_refusal(url);
      return result;
    }
    // The cancel flag is checked before each hop and is also handed to the transfer itself.
    if (cancelled.load()) {
      result.error = transfer_cancelled_text;
      return result;
    }
    HandleLease easy(state);
    if (!easy) {
      result.error = transfer_no_handle_text;
      return result;
    }
    HttpResult hop_result;
    bool sets_cookie = false;
    TransferSink sink;
    // The body sink appends every piece and returns true so the transfer goes on.
    sink.body = [&hop_result](std::string_view bytes) {
      hop_result.body.append(bytes);
      return true;
    };
    sink.header = [&](std::string_view line) { read_header_line(line, hop_result, sets_cookie); };
    std::unique_ptr<curl_slist, ListDeleter> list;
    // prepare sets the options on the leased handle; list keeps the header list alive until this
    // hop ends.
    auto prepare = [&](void* handle) {
      auto* e = static_cast<CURL*>(handle);
      curl_easy_setopt(e, CURLOPT_SHARE, state.share());
      if (state.ca_bundle_alone()) curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(e, CURLOPT_COOKIEFILE, state.take_first_load() ? state.cookie_file().c_str() : "");
      curl_easy_setopt(e, CURLOPT_COOKIEJAR, state.cookie_file().c_str());
      if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
      } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
      }
      // A body given with GET or HEAD is not sent. Any other method without a body sends an
      // explicit empty body of length 0.
      if (send_body && method != "GET" && method != "HEAD") {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
      } else if (method != "GET" && method != "HEAD") {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
      }
      curl_slist* raw = nullptr;
      bool has_content_type = false;
      for (const auto& [name, value] : headers) {
        if (same_name(name, "content-type")) has_content_type = true;
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        raw = curl_slist_append(raw, line.c_str());
      }
      // curl would otherwise add its form content type and a 100-continue wait.
      if (!has_content_type) raw = curl_slist_append(raw, "Content-Type:");
      // An empty "Expect:" is added to every request, whatever the method.
      raw = curl_slist_append(raw, "Expect:");
      list.reset(raw);
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, raw);
    };
    // Only https and http are allowed as protocols for this hop.
    TransferHop hop{url, "https,http", max_body_bytes, timeouts};
    TransferOutcome outcome = perform_transfer_hop(easy.get(), hop, sink, cancelled, prepare);
    // This is recorded before the outcome is checked, so cookies set by a failed hop are still
    // flushed.
    if (sets_cookie) easy.cookies_changed();
    if (!outcome.ok) {
      result.error = outcome.error;
      return result;
    }
    // Without a redirection this is the final answer, and its url is the one of this last hop.
    if (outcome.redirect.empty()) {
      hop_result.ok = true;
      hop_result.status = outcome.status;
      hop_result.url = url;
      if (hop_result.status_text.empty()) hop_result.status_text = canonical_reason(outcome.status);
      return hop_result;
    }
    // hop_index counts the redirections already followed, so at most max_redirections + 1 requests
    // are made.
    if (hop_index >= max_redirections) {
      result.error = transfer_redirections_text;
      return result;
    }
    std::string next = outcome.redirect;
    if (redirection_turns_into_get(outcome.status, method)) {
      method = "GET";
      send_body = false;
      headers.erase(std::remove_if(headers.begin(), headers.end(),
                                   [](const auto& h) { return same_name(h.first, "content-type"); }),
                    headers.end());
    }
    // Stripped headers are not restored later: on a → b → a, the return to a is sent without
    // Authorization or Cookie.
    if (host_of(next) != first_host) {
      // Credentials are for the host they were given to.
      headers.erase(std::remove_if(headers.begin(), headers.end(),
                                   [](const auto& h) {
                                     return same_name(h.first, "authorization") || same_name(h.first, "cookie");
                                   }),
                    headers.end());
    }
    url = std::move(next);
  }
}

}  // namespace qb
