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

enum class InstanceRole {
  primary,     // this process runs and now listens
  handed_off,  // the running one took the message; this one should end
  failed,      // neither; error says why (the process may run on alone)
};

class InstanceOwner {
 public:
  ~InstanceOwner();
  InstanceOwner(const InstanceOwner&) = delete;
  InstanceOwner& operator=(const InstanceOwner&) = delete;

 private:
  friend std::unique_ptr<InstanceOwner> listen_as_instance(const std::string&, std::function<void(std::string)>,
                                                           std::string&);
  InstanceOwner() = default;
  void serve();

  HANDLE mutex_ = nullptr;
  std::wstring pipe_name_;
  std::function<void(std::string)> on_message_;
  std::atomic<bool> stopping_{false};
  HANDLE stop_event_ = nullptr;
  std::thread listener_;
};

enum class HandOffResult { delivered, nobody_running, failed };

// Hands the message to the running instance named `name`, waiting a few
// seconds for one that is still starting.
HandOffResult hand_off_to_instance(const std::string& name, const std::string& message, std::string& error);
// Becomes the running instance and listens; null (error set) when another one runs.
std::unique_ptr<InstanceOwner> listen_as_instance(const std::string& name, std::function<void(std::string)> on_message,
                                                  std::string& error);

// Both halves: `name` is the application identifier; the mutex and the pipe carry the
// user's SID besides it. on_message runs on a worker thread, once per later
// start, with the whole message.
InstanceRole claim_instance(const std::string& name, const std::string& message,
                            std::function<void(std::string)> on_message, std::unique_ptr<InstanceOwner>& owner,
                            std::string& error);

// Messages longer than this are refused by the listener.
inline constexpr std::size_t kMaxInstanceMessage = 64 * 1024;

}  // namespace qb::win32
