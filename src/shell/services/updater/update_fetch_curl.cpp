// The updater's HTTPS GET on libcurl, with the system's trust store.
#include <curl/curl.h>

#include <memory>

#include "shell/services/updater/update_fetch.h"

namespace qb {
namespace {

constexpr int max_redirections = 10;
constexpr long connect_timeout_s = 30;
// A transfer that moves less than one byte a second for a minute has stalled.
constexpr long low_speed_window_s = 60;

struct Sink {
  UpdateFetchResult* result;
  const UpdateFetchProgress* progress;
  const std::atomic<bool>* cancelled;
  CURL* easy;
  std::size_t max_bytes;
  bool started = false;
  bool too_large = false;
};

bool success(long status) { return status >= 200 && status < 300; }

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t bytes = size * count;
  long status = 0;
  curl_easy_getinfo(sink->easy, CURLINFO_RESPONSE_CODE, &status);
  if (!sink->started) {
    sink->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<std::uint64_t>(length) > sink->max_bytes) {
      sink->too_large = true;
      return 0;
    }
    if (sink->progress && success(status) && sink->progress->started)
      sink->progress->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  if (sink->result->body.size() + bytes > sink->max_bytes) {
    sink->too_large = true;
    return 0;
  }
  sink->result->body.append(data, bytes);
  if (sink->progress && success(status) && sink->progress->chunk) sink->progress->chunk(bytes);
  return bytes;
}

int on_transfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Sink*>(user)->cancelled->load() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool update_url_allowed(std::string_view url) {
  CURLU* parsed = curl_url();
  char* scheme = nullptr;
  char* host = nullptr;
  std::string text(url);
  bool ok = text.find('\0') == std::string::npos && curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && std::string_view(scheme) == "https" &&
            *host != '\0';
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  return ok;
}

UpdateFetchResult fetch_for_update(const UpdateFetchRequest& request, const UpdateFetchProgress* progress,
                                   const std::atomic<bool>& cancelled) {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  UpdateFetchResult result;
  if (!ready) {
    result.error = "cannot start the HTTP library";
    return result;
  }
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    if (!update_url_allowed(url)) {
      result.error = "updates are fetched over HTTPS only: " + url;
      return result;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
      result.error = "cannot create an HTTP transfer";
      return result;
    }
    UpdateFetchResult hop_result;
    CURL* e = easy.get();
    Sink sink{&hop_result, progress, &cancelled, e, request.max_bytes};
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connect_timeout_s);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, low_speed_window_s);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_transfer);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &sink);

    CURLcode code = curl_easy_perform(e);
    if (code != CURLE_OK) {
      if (cancelled.load()) {
        result.error = "the transfer was cancelled";
      } else if (sink.too_large) {
        result.error = "the answer is larger than " + std::to_string(request.max_bytes) + " bytes";
      } else {
        result.error = curl_easy_strerror(code);
      }
      return result;
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    char* redirect = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &redirect);
    bool redirection = status >= 300 && status < 400 && redirect && *redirect;
    if (!redirection) {
      hop_result.ok = true;
      hop_result.status = status;
      return hop_result;
    }
    if (hop >= max_redirections) {
      result.error = "too many redirections";
      return result;
    }
    url = redirect;
  }
}

}  // namespace qb
