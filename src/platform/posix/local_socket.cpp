#include "platform/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace qb::platform {
namespace {

constexpr char ack = '\x06';

bool make_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer shuts down its side, with a deadline per read.
bool read_all(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 5000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > local_socket_max_message) return false;
  }
}

class PosixServer : public LocalSocketServer {
 public:
  PosixServer(int fd, std::string path, std::function<void(std::string)> on_message)
      : fd_(fd), path_(std::move(path)), on_message_(std::move(on_message)) {
    if (pipe(stop_pipe_) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
    thread_ = std::thread([this] { serve(); });
  }

  ~PosixServer() override {
    if (stop_pipe_[1] >= 0) {
      char c = 0;
      (void)!write(stop_pipe_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    close(fd_);
    unlink(path_.c_str());
    if (stop_pipe_[0] >= 0) close(stop_pipe_[0]);
    if (stop_pipe_[1] >= 0) close(stop_pipe_[1]);
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      int ready = poll(fds, stop_pipe_[0] >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (fds[1].revents & POLLIN)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (peer_is_us(client)) {
        std::string message;
        if (read_all(client, message)) {
          write_all(client, &ack, 1);
          on_message_(std::move(message));
        }
      }
      close(client);
    }
  }

  static bool peer_is_us(int client) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
  }

  int fd_;
  std::string path_;
  std::function<void(std::string)> on_message_;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

SendResult local_socket_send(const std::string& path, const std::string& message) {
  sockaddr_un address;
  if (!make_address(path, address)) return SendResult::failed;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SendResult::failed;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int reason = errno;
    close(fd);
    return reason == ENOENT || reason == ECONNREFUSED ? SendResult::nobody_listening : SendResult::failed;
  }
  bool ok = write_all(fd, message.data(), message.size()) && shutdown(fd, SHUT_WR) == 0;
  std::string answer;
  ok = ok && read_all(fd, answer) && answer.size() == 1 && answer[0] == ack;
  close(fd);
  return ok ? SendResult::delivered : SendResult::failed;
}

std::unique_ptr<LocalSocketServer> local_socket_listen(const std::string& path,
                                                       std::function<void(std::string)> on_message,
                                                       std::string& error) {
  sockaddr_un address;
  if (!make_address(path, address)) {
    error = "socket path too long: " + path;
    return nullptr;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EADDRINUSE) {
      error = std::strerror(errno);
      close(fd);
      return nullptr;
    }
    // Bound but refusing connections: a crashed earlier run left it behind.
    if (local_socket_send(path, std::string()) != SendResult::nobody_listening) {
      error = "another instance is listening on " + path;
      close(fd);
      return nullptr;
    }
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      error = std::strerror(errno);
      close(fd);
      return nullptr;
    }
  }
  chmod(path.c_str(), 0600);
  if (listen(fd, 8) != 0) {
    error = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixServer>(fd, path, std::move(on_message));
}

}  // namespace qb::platform
