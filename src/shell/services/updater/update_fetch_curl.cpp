// The updater's HTTPS GET on the shared libcurl transfer, with the system's trust store.
#include <curl/curl.h>

#include <fstream>
#include <memory>

#include "base/utf8_path.h"
#include "shell/services/curl_transfer.h"
#include "shell/services/updater/update_fetch.h"

namespace qb {
namespace {

constexpr TransferTimeouts update_timeouts{.connect_ms = 30000, .low_speed_seconds = 60};

bool success(long status) { return status >= 200 && status < 300; }

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Parses with libcurl's URL API and requires the scheme to be "https" and the host to be
// non-empty. Text with an embedded NUL is refused first, because c_str() would cut the address
// short at that point.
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
  // libcurl's global set-up runs once. If it failed, every fetch fails early with the same text.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  UpdateFetchResult result;
  if (!ready) {
    result.error = "cannot start the HTTP library";
    return result;
  }
  // The body file is opened and truncated once, before any hop, so it is emptied even when the
  // first request fails.
  std::ofstream file;
  if (!request.body_file.empty()) {
    file.open(utf8_path(request.body_file), std::ios::binary | std::ios::trunc);
    if (!file) {
      result.error = "cannot write the download to " + request.body_file;
      return result;
    }
  }
  std::string url = request.url;
  // Each pass is one request with a fresh handle and a fresh hop result, so only the final
  // answer's body and status are returned. A redirect target is checked for HTTPS again before it
  // is followed.
  for (int hop_index = 0;; ++hop_index) {
    if (!update_url_allowed(url)) {
      result.error = "updates are fetched over HTTPS only: " + url;
      return result;
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
      result.error = transfer_no_handle_text;
      return result;
    }
    UpdateFetchResult hop_result;
    bool kept = false;  // the answer is a success, so its body is the one asked for
    TransferSink sink;
    // kept is reset from each answer's status, so progress and file writes apply only to a 2xx
    // answer.
    sink.started = [&](long status, std::optional<std::uint64_t> length) {
      kept = success(status);
      if (kept && progress && progress->started) progress->started(length);
    };
    // body_bytes counts every byte received, kept or not. Without a file, every answer's body is
    // kept in memory, error pages included. With a file, only a 2xx answer's bytes are written,
    // and a write failure sets the refusal text and returns false to stop the transfer.
    sink.body = [&](std::string_view bytes) {
      hop_result.body_bytes += bytes.size();
      if (!file.is_open()) {
        hop_result.body.append(bytes);
      } else if (kept && !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        sink.refusal = "cannot write the download to " + request.body_file;
        return false;
      }
      if (kept && progress && progress->chunk) progress->chunk(bytes.size());
      return true;
    };
    // The header list is owned here, outside prepare, so it lives until the transfer ends.
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
    auto prepare = [&](void* handle) {
      auto* e = static_cast<CURL*>(handle);
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
      curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());
    };
    TransferHop hop{url, "https", request.max_bytes, update_timeouts};
    TransferOutcome outcome = perform_transfer_hop(easy.get(), hop, sink, cancelled, prepare);
    if (!outcome.ok) {
      result.error = outcome.error;
      return result;
    }
    if (outcome.redirect.empty()) {
      // Flushing before reporting success makes a buffered write error show up as a failure.
      if (file.is_open() && !file.flush()) {
        result.error = "cannot write the download to " + request.body_file;
        return result;
      }
      hop_result.ok = true;
      hop_result.status = outcome.status;
      return hop_result;
    }
    // hop_index counts hops from 0, so with max_redirections at 5, five redirections are followed
    // and a sixth fails.
    if (hop_index >= max_redirections) {
      result.error = transfer_redirections_text;
      return result;
    }
    url = outcome.redirect;
  }
}

}  // namespace qb
