// The single-instance channel on Windows: the per-user named mutex and named
// pipe of instance_pipe_win32, under the name of the socket path's last part.
#include "platform/local_socket.h"
#include "platform/win32/instance_pipe_win32.h"

namespace qb::platform {
namespace {

// Takes the text after the last backslash or forward slash as the instance name, and a path with
// neither is used whole: "C:\run\qb.sock" gives "qb.sock", and "a/b\c" gives "c".
std::string name_of(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds the instance ownership for exactly as long as the server lives. Destroying the server
// destroys the owner with it.
class PipeServer : public LocalSocketServer {
 public:
  explicit PipeServer(std::unique_ptr<win32::InstanceOwner> owner) : owner_(std::move(owner)) {}
  void set_leaving(bool leaving) override { owner_->set_leaving(leaving); }

 private:
  std::unique_ptr<win32::InstanceOwner> owner_;
};

}  // namespace

SendResult local_socket_send(const std::string& path, const std::string& message) {
  std::string error;
  // Each hand-off result maps to one send result. The failed case falls through to the shared
  // return below, and the error text is dropped, so callers only learn that the send failed.
  switch (win32::hand_off_to_instance(name_of(path), message, error)) {
    case win32::HandOffResult::delivered: return SendResult::delivered;
    case win32::HandOffResult::nobody_running: return SendResult::nobody_listening;
    case win32::HandOffResult::leaving: return SendResult::leaving;
    case win32::HandOffResult::failed: break;
  }
  return SendResult::failed;
}

std::unique_ptr<LocalSocketServer> local_socket_listen(const std::string& path,
                                                       std::function<void(std::string message)> on_message, bool& taken,
                                                       std::string& error) {
  // listen_as_instance fills taken and error. A null owner means another instance is running or
  // setup failed, and either way the caller gets a null server.
  auto owner = win32::listen_as_instance(name_of(path), std::move(on_message), taken, error);
  if (!owner) return nullptr;
  return std::make_unique<PipeServer>(std::move(owner));
}

}  // namespace qb::platform
