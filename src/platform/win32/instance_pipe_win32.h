// One running instance per user: a per-user named mutex says who runs, and a
// named pipe carries a later start's message to it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qb::win32 {

class InstanceOwner {
 public:
  ~InstanceOwner();
  InstanceOwner(const InstanceOwner&) = delete;
  InstanceOwner& operator=(const InstanceOwner&) = delete;
  // While set, later starts are told to wait for the next instance.
  void set_leaving(bool leaving) { leaving_ = leaving; }

 private:
  friend std::unique_ptr<InstanceOwner> listen_as_instance(const std::string&, std::function<void(std::string)>, bool&,
                                                           std::string&);
  InstanceOwner() = default;
  void serve();

  HANDLE mutex_ = nullptr;
  std::wstring pipe_name_;
  std::function<void(std::string)> on_message_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> leaving_{false};
  HANDLE stop_event_ = nullptr;
  std::thread listener_;
};

enum class HandOffResult { delivered, nobody_running, leaving, failed };

// Passes this start's right to come to the front to the listener's process.
void permit_to_front(DWORD listener_pid);

// Both halves take `name`, the application identifier; the mutex and the pipe
// carry the user's SID besides it.

// Hands the message to the running instance named `name`, waiting a few
// seconds for one that is still starting. Before the message goes out, the
// listener (once known to run as this user) gets `permit` with its process id.
HandOffResult hand_off_to_instance(const std::string& name, const std::string& message, std::string& error,
                                   const std::function<void(DWORD)>& permit = permit_to_front);
// Becomes the running instance and listens; null when another one runs
// (`taken`) or on failure (error set). on_message runs on a worker thread,
// once per later start, with the whole message; one longer than
// platform::local_socket_max_message is refused unread.
std::unique_ptr<InstanceOwner> listen_as_instance(const std::string& name, std::function<void(std::string)> on_message,
                                                  bool& taken, std::string& error);

}  // namespace qb::win32
