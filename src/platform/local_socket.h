#pragma once
// A per-user local stream socket that carries one message per connection.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qb::platform {

class LocalSocketServer {
 public:
  virtual ~LocalSocketServer() = default;
};

// The largest message a listener takes; a longer one is refused unread.
inline constexpr std::size_t local_socket_max_message = 1 << 20;

enum class SendResult { delivered, nobody_listening, failed };

// Connects to path, writes message, waits for the listener's acknowledgement.
SendResult local_socket_send(const std::string& path, const std::string& message);

// Listens on path (a stale socket file is replaced). on_message runs on a
// worker thread once per connection with the full message. Null on failure,
// with the reason in error.
std::unique_ptr<LocalSocketServer> local_socket_listen(const std::string& path,
                                                       std::function<void(std::string message)> on_message,
                                                       std::string& error);

}  // namespace qb::platform
