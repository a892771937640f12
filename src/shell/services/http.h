#pragma once
// The page's HTTP client: fetch registers a request, fetch_send performs it on
// a worker thread, fetch_read_body hands the body back in base64 chunks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/services/http_bodies.h"
#include "shell/services/http_transfer.h"
#include "shell/services/shell_service.h"

namespace qb {

class HttpService : public ShellService {
 public:
  using TaskRunner = std::function<void(std::function<void()>)>;
  // run_on_worker runs a transfer off the main thread; post_to_main brings
  // its result back. handle() is called on the main thread only.
  HttpService(std::string cookie_file, TaskRunner run_on_worker, TaskRunner post_to_main);

  std::string_view key() const override { return "http"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

  static constexpr std::size_t chunk_bytes = std::size_t{256} * 1024;
  // A body the page has not touched for this long is dropped, and all kept bodies together stay
  // under the cap.
  static constexpr std::chrono::seconds unread_body_lifetime{60};
  static constexpr std::size_t unread_bodies_cap = 256u << 20;

 private:
  struct Pending {
    HttpRequest request;
    const UrlScope* scope = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    bool sent = false;
  };

  void fetch(const nlohmann::json& args, const UrlScope* scope, Responder& responder);
  void send(const nlohmann::json& args, Responder& responder);
  void read_body(const nlohmann::json& args, Responder& responder);

  HttpClientState state_;
  TaskRunner run_on_worker_;
  TaskRunner post_to_main_;
  std::map<std::uint64_t, Pending> requests_;
  HttpBodies bodies_{unread_body_lifetime, unread_bodies_cap};
  std::uint64_t next_rid_ = 1;
};

}  // namespace qb
