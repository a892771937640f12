/*
 * Lets one instance receive messages from later instances over a Unix stream socket at a given
 * path. local_socket_listen takes an exclusive lock on a .lock file beside the path, binds and
 * listens, and hands both descriptors to PosixServer. Its thread accepts one client at a time,
 * reads the whole message, replies with one byte and calls on_message on that thread.
 * local_socket_send writes, half-closes its side and waits for that byte, which tells delivered,
 * leaving or failed.
 */
#include "platform/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

// One-byte replies: ack means the message was taken, leaving_answer that it was refused after
// set_leaving(true).
constexpr char ack = '\x06';
constexpr char leaving_answer = '\x15';

bool make_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path needs room for a terminating zero, so a path of exactly its size is rejected; memset
  // already zeroed the rest.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE; a zero return
    // counts as failure so the loop cannot spin.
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
    // The five-second deadline restarts after each chunk, so a slow but steady peer is not cut
    // off.
    int ready = poll(&p, 1, 5000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    // Checked after appending, so the text can pass the limit by up to one buffer before the read
    // fails.
    if (out.size() > local_socket_max_message) return false;
  }
}

class PosixServer : public LocalSocketServer {
 public:
  PosixServer(int lock_fd, int fd, std::string path, std::function<void(std::string)> on_message)
      : lock_fd_(lock_fd), fd_(fd), path_(std::move(path)), on_message_(std::move(on_message)) {
    // If pipe fails both ends stay -1; serve then polls the socket alone and the destructor skips
    // the wake-up write.
    if (pipe(stop_pipe_) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
    thread_ = std::thread([this] { serve(); });
  }

  // The thread must stop before fd_ closes, since serve polls and accepts on it; the path is
  // unlinked before the lock is released.
  ~PosixServer() override {
    if (stop_pipe_[1] >= 0) {
      char c = 0;
      (void)!write(stop_pipe_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    close(fd_);
    // Still under the lock: nobody else can have bound the path yet.
    unlink(path_.c_str());
    close(lock_fd_);
    if (stop_pipe_[0] >= 0) close(stop_pipe_[0]);
    if (stop_pipe_[1] >= 0) close(stop_pipe_[1]);
  }

  void set_leaving(bool leaving) override { leaving_ = leaving; }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      int ready = poll(fds, stop_pipe_[0] >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      // The stop signal wins even when a client is pending at the same moment.
      if (ready < 0 || (fds[1].revents & POLLIN)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // A client of another user is closed without any read or reply.
      if (peer_is_us(client)) {
        std::string message;
        if (read_all(client, message)) {
          // leaving_ is atomic because set_leaving runs on the caller's thread while serve reads
          // it here.
          if (leaving_) {
            write_all(client, &leaving_answer, 1);
          } else {
            // The reply goes out before on_message runs, so the sender never waits on the handler.
            write_all(client, &ack, 1);
            on_message_(std::move(message));
          }
        }
      }
      close(client);
    }
  }

  static bool peer_is_us(int client) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the connecting process's credentials; only this process's user id is
    // accepted.
    return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
  }

  int lock_fd_;
  int fd_;
  std::string path_;
  std::function<void(std::string)> on_message_;
  std::atomic<bool> leaving_{false};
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
    // ENOENT (no socket file) and ECONNREFUSED (a file with no listener) both mean nobody
    // listening; other errors are failures.
    return reason == ENOENT || reason == ECONNREFUSED ? SendResult::nobody_listening : SendResult::failed;
  }
  // shutdown(SHUT_WR) gives the server's read_all its end of stream; without it the server would
  // wait out its deadline.
  bool ok = write_all(fd, message.data(), message.size()) && shutdown(fd, SHUT_WR) == 0;
  std::string answer;
  // Exactly one byte is expected; an empty or longer answer is a failure.
  ok = ok && read_all(fd, answer) && answer.size() == 1;
  close(fd);
  if (ok && answer[0] == leaving_answer) return SendResult::leaving;
  return ok && answer[0] == ack ? SendResult::delivered : SendResult::failed;
}

std::unique_ptr<LocalSocketServer> local_socket_listen(const std::string& path,
                                                       std::function<void(std::string)> on_message, bool& taken,
                                                       std::string& error) {
  taken = false;
  sockaddr_un address;
  if (!make_address(path, address)) {
    error = "socket path too long: " + path;
    return nullptr;
  }
  // The lock beside the socket decides who may bind it: removing a stale
  // socket and binding anew is safe only for its holder. The system lets go of
  // it when the process ends, however it ends.
  const std::string lock_path = path + ".lock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    error = lock_path + ": " + std::strerror(errno);
    return nullptr;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, which sets taken; any other error
  // leaves taken false.
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    taken = errno == EWOULDBLOCK;
    error = taken ? "another instance holds " + lock_path : lock_path + ": " + std::strerror(errno);
    close(lock_fd);
    return nullptr;
  }
  // Closes the lock and yields nullptr; each caller closes the socket itself first.
  auto give_up = [&](std::string why) {
    error = std::move(why);
    close(lock_fd);
    return nullptr;
  };
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return give_up(std::strerror(errno));
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EADDRINUSE) {
      close(fd);
      return give_up(std::strerror(errno));
    }
    // A socket that still answers belongs to a program that takes no lock.
    if (local_socket_send(path, std::string()) != SendResult::nobody_listening) {
      close(fd);
      taken = true;
      return give_up("another instance is listening on " + path);
    }
    // Bound but refusing connections: a crashed earlier run left it behind.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return give_up(std::strerror(errno));
    }
  }
  chmod(path.c_str(), 0600);
  if (listen(fd, 8) != 0) {
    close(fd);
    // This process holds the lock, so it may remove the socket file it just bound.
    unlink(path.c_str());
    return give_up(std::strerror(errno));
  }
  return std::make_unique<PosixServer>(lock_fd, fd, path, std::move(on_message));
}

}  // namespace qb::platform
