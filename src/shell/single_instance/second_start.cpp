/*
 * Makes the first start of a program the listener and sends every later start's arguments to it.
 * The listener then emits any link among those arguments and shows the main window, using the
 * later start's launch texts for focus.
 */
#include "shell/single_instance/second_start.h"

#include <cstdio>

#include "platform/paths.h"
#include "shell/services/deep_link.h"

namespace qb {

void single_instance_callback(NativeHost& host, const std::vector<std::string>& argv, const std::string& /*cwd*/,
                              const platform::LaunchActivation& launch) {
  if (auto schemes = host.link_schemes()) {
    // Only when the host has link schemes and the arguments are the program path plus one matching
    // link.
    if (auto link = link_from_arguments(argv, *schemes)) host.replace_current_links_and_emit({*link});
  }
  show_main_window(host, launch);
}

std::unique_ptr<SingleInstanceService> start_single_instance(
    const std::string& identifier, const std::vector<std::string>& argv, const platform::LaunchActivation& launch,
    NativeHost& host, const std::function<void(bool handed_off)>& end_this_process) {
  std::string path = single_instance_socket_path(platform::user_runtime_dir(), identifier);
  HandOff own{argv, platform::current_dir(), launch};
  std::unique_ptr<SingleInstance> instance;
  std::string error;
  // Runs on the socket's worker thread, so it only moves the hand-off into a task for the main
  // thread; host is held by reference and must outlive the socket.
  auto on_hand_off = [&host](HandOff later) {
    host.post_to_main(
        [&host, later = std::move(later)] { single_instance_callback(host, later.argv, later.cwd, later.launch); });
  };
  switch (SingleInstance::acquire(path, own, on_hand_off, instance, error)) {
    case SingleInstance::Outcome::handed_off: end_this_process(true); return nullptr;
    case SingleInstance::Outcome::busy:
      std::fprintf(stderr, "[single-instance] %s\n", error.c_str());
      end_this_process(false);
      return nullptr;
    case SingleInstance::Outcome::failed:
      // Running alone beats not running at all.
      std::fprintf(stderr, "[single-instance] %s\n", error.c_str());
      // No service is returned, so this process holds no socket and runs on without one.
      return nullptr;
    case SingleInstance::Outcome::primary: break;
  }
  return std::make_unique<SingleInstanceService>(std::move(instance));
}

}  // namespace qb
