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
  // While set, connections are answered "leaving" and their messages dropped:
  // the sender waits and tries again, until the next listener takes it.
  virtual void set_leaving(bool leaving) = 0;
};

// The largest message a listener takes; a longer one is refused unread.
inline constexpr std::size_t local_socket_max_message = 1 << 20;

enum class SendResult { delivered, nobody_listening, leaving, failed };

// Connects to path, writes message, waits for the listener's acknowledgement.
SendResult local_socket_send(const std::string& path, const std::string& message);

// Takes the listening place at path and listens; only one process holds it at
// a time, until its server is destroyed or the process ends (a stale socket
// file is replaced). on_message runs on a worker thread once per connection
// with the full message. Null on failure: `taken` when another process holds
// the place (it may not be listening yet), else error says why.
std::unique_ptr<LocalSocketServer> local_socket_listen(const std::string& path,
                                                       std::function<void(std::string message)> on_message, bool& taken,
                                                       std::string& error);

}  // namespace qb::platform
