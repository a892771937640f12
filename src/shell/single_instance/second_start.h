// What a later start of the program means for the running one, and the
// service that keeps this process the running instance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/native_host.h"
#include "shell/services/shell_service.h"
#include "shell/single_instance/instance_socket.h"

namespace qb {

// Called on the main thread for every later start: records and emits the link
// (if any), then shows the main window, focused with what the later start's
// launcher gave it. `cwd` is not used.
void single_instance_callback(NativeHost& host, const std::vector<std::string>& argv, const std::string& cwd,
                              const platform::LaunchActivation& launch = {});

// Holds the instance socket for the life of the process; it has no commands.
class SingleInstanceService : public CommandlessService {
 public:
  explicit SingleInstanceService(std::unique_ptr<SingleInstance> instance)
      : CommandlessService("single-instance"), instance_(std::move(instance)) {}
  // Keeps listening, but later starts wait for the next instance: this
  // process is about to end and a new one to take its place.
  void set_leaving(bool leaving) { instance_->set_leaving(leaving); }

 private:
  std::unique_ptr<SingleInstance> instance_;
};

// Makes this process the running instance of `identifier`, or hands `argv`
// and `launch` (what this start's launcher gave it) to the one already
// running: then `end_this_process(true)` runs and the
// answer is null. A running instance that holds the socket but does not take
// the hand-off ends this one too, with `end_this_process(false)` and one line
// on standard error. Every later start reaches single_instance_callback on
// the main thread. When nobody holds the socket and this process cannot
// listen, the program runs on alone (null, one line on standard error).
std::unique_ptr<SingleInstanceService> start_single_instance(
    const std::string& identifier, const std::vector<std::string>& argv, const platform::LaunchActivation& launch,
    NativeHost& host, const std::function<void(bool handed_off)>& end_this_process);

}  // namespace qb
