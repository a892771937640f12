/*
 * Runs the page's fetch in steps that are keyed by ids from one counter. fetch validates the URL
 * against the scope, then the method, headers and base64 body, and stores a Pending under a
 * request id without sending anything. fetch_send copies the request to a worker that runs
 * perform_http. Back on the main thread, it removes the request and stores the body in HttpBodies
 * under a new body id, which fetch_read_body then serves in chunks. Request and body ids share
 * next_rid_, so they never collide. The tables are touched on the main thread, and the worker gets
 * only copies and the shared cancel flag.
 */
#include "shell/services/http.h"

#include "base/base64.h"

namespace qb {

HttpService::HttpService(std::string cookie_file, TaskRunner run_on_worker, TaskRunner post_to_main)
    : state_(std::move(cookie_file)),
      run_on_worker_(std::move(run_on_worker)),
      post_to_main_(std::move(post_to_main)) {}

void HttpService::handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
                         Responder responder) {
  if (command == "fetch") {
    fetch(args, scope, responder);
  } else if (command == "fetch_send") {
    send(args, responder);
  } else if (command == "fetch_read_body") {
    read_body(args, responder);
  } else if (command == "fetch_cancel") {
    ArgReader reader(args, command);
    std::optional<std::uint64_t> rid = reader.u64("rid");
    if (!reader.ok()) return responder.answer(reader.failure());
    auto it = requests_.find(*rid);
    if (it != requests_.end()) {
      // The flag is shared with the worker's copy; perform_http checks it before each hop and
      // passes it to the transfer.
      it->second.cancelled->store(true);
      // A request not yet sent is simply dropped; a running one ends with an error.
      if (!it->second.sent) requests_.erase(it);
    }
    responder.resolve(nullptr);
  } else if (command == "fetch_cancel_body") {
    ArgReader reader(args, command);
    std::optional<std::uint64_t> rid = reader.u64("rid");
    if (!reader.ok()) return responder.answer(reader.failure());
    // Dropping an unknown or finished body does nothing, and the call still resolves.
    bodies_.drop(*rid);
    responder.resolve(nullptr);
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

void HttpService::fetch(const nlohmann::json& args, const UrlScope* scope, Responder& responder) {
  ArgReader reader(args, "fetch");
  const std::string* url = reader.text("url");
  if (!reader.ok()) return responder.answer(reader.failure());
  Pending pending;
  pending.request.url = *url;
  // Refused before anything else happens, so nothing reaches the network.
  if (!scope || !url_in_scope(*scope, pending.request.url)) {
    responder.reject(url_scope_refusal(pending.request.url));
    return;
  }
  // The method defaults to GET; a method present but not text becomes a reader failure, answered
  // on the next line.
  pending.request.method = reader.optional_text("method").value_or("GET");
  if (!reader.ok()) return responder.answer(reader.failure());
  if (!is_valid_method(pending.request.method)) {
    responder.reject("invalid HTTP method: " + pending.request.method);
    return;
  }
  if (const nlohmann::json* headers = reader.member("headers"); headers && !headers->is_null()) {
    constexpr std::string_view pairs = "expected a list of [name, value] pairs";
    // A non-array only records the failure; the loop then runs over an empty array and the single
    // check after it answers.
    if (!headers->is_array()) reader.fail("headers", pairs);
    for (const auto& pair : headers->is_array() ? *headers : nlohmann::json::array()) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        reader.fail("headers", pairs);
        break;
      }
      std::string name = pair[0], value = pair[1];
      // One invalid header rejects the whole call with its name, and nothing is stored.
      if (!is_valid_header(name, value)) {
        responder.reject("invalid header: " + name);
        return;
      }
      pending.request.headers.emplace_back(std::move(name), std::move(value));
    }
    if (!reader.ok()) return responder.answer(reader.failure());
  }
  if (const nlohmann::json* body = reader.member("body"); body && !body->is_null()) {
    // A non-string body, or text that fails to decode, gives nullopt; has_body keeps an empty body
    // apart from no body.
    auto decoded = body->is_string() ? base64_decode(body->get<std::string>()) : std::nullopt;
    if (!decoded) {
      reader.fail("body", "expected base64 text or null");
      return responder.answer(reader.failure());
    }
    pending.request.body = std::move(*decoded);
    pending.request.has_body = true;
  }
  // The scope pointer is kept and later dereferenced on the worker. It is not null, because a null
  // scope was refused above.
  pending.scope = scope;
  std::uint64_t rid = next_rid_++;
  // Nothing is sent yet; the page must call fetch_send with the returned id.
  requests_.emplace(rid, std::move(pending));
  responder.resolve(rid);
}

void HttpService::send(const nlohmann::json& args, Responder& responder) {
  ArgReader reader(args, "fetch_send");
  std::optional<std::uint64_t> id = reader.u64("rid");
  if (!reader.ok()) return responder.answer(reader.failure());
  const std::uint64_t rid = *id;
  auto it = requests_.find(rid);
  // A second send for the same id is refused, as is an id that was cancelled before it was sent,
  // since that entry was erased.
  if (it == requests_.end() || it->second.sent) {
    responder.reject("unknown request id " + std::to_string(rid));
    return;
  }
  it->second.sent = true;
  // The worker gets its own copies; the table is touched on the main thread only.
  HttpRequest request = it->second.request;
  const UrlScope* scope = it->second.scope;
  auto cancelled = it->second.cancelled;
  run_on_worker_([this, rid, request = std::move(request), scope, cancelled, responder]() mutable {
    // The result is held in a shared_ptr so the main-thread task can copy the pointer yet move the
    // body out of the result.
    auto result = std::make_shared<HttpResult>(perform_http(request, *scope, state_, *cancelled));
    post_to_main_([this, rid, result, responder]() {
      // The request entry goes whatever the outcome, ending any further cancel for it.
      requests_.erase(rid);
      if (!result->ok) {
        responder.reject(result->error);
        return;
      }
      // A body id is assigned even when no body is kept. For a 204, the page gets a bodyRid, but
      // reading it rejects as unknown.
      std::uint64_t body_rid = next_rid_++;
      nlohmann::json headers = nlohmann::json::array();
      for (const auto& [name, value] : result->headers) headers.push_back({name, value});
      // The page reads no body for these statuses, so none is kept for it.
      const long status = result->status;
      bool has_body = !(status == 101 || status == 103 || status == 204 || status == 205 || status == 304);
      if (has_body) bodies_.add(body_rid, std::move(result->body), HttpBodies::Clock::now());
      responder.resolve({{"status", result->status},
                         {"statusText", result->status_text},
                         {"url", result->url},
                         {"headers", std::move(headers)},
                         {"bodyRid", body_rid}});
    });
  });
}

void HttpService::read_body(const nlohmann::json& args, Responder& responder) {
  ArgReader reader(args, "fetch_read_body");
  std::optional<std::uint64_t> id = reader.u64("rid");
  if (!reader.ok()) return responder.answer(reader.failure());
  const std::uint64_t rid = *id;
  // Each read refreshes the body's 60-second lifetime, and the final chunk removes the body. With
  // 256 KiB chunks, a 600 KiB body arrives as 256, 256 and 88 KiB, with done set on the third.
  auto chunk = bodies_.read(rid, chunk_bytes, HttpBodies::Clock::now());
  if (!chunk) {
    responder.reject("unknown body id " + std::to_string(rid));
    return;
  }
  responder.resolve({{"chunk", base64_encode(chunk->bytes)}, {"done", chunk->done}});
}

}  // namespace qb
