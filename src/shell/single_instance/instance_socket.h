#pragma once
// One running instance per user: a later start hands its argument list and
// working directory to the running one over a per-user local socket.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/launch_activation.h"
#include "platform/local_socket.h"

namespace qb {

struct HandOff {
  std::vector<std::string> argv;
  std::string cwd;
  // What the later start's launcher gave it, so that the running window may take the focus.
  platform::LaunchActivation launch{};
};

// The longest activation token or startup id a hand-off carries; a longer one, or one with a
// control character, is left out (the link still goes).
inline constexpr std::size_t max_launch_text = 512;

std::string encode_hand_off(const HandOff& hand_off);
// A hand-off whose message would pass max_bytes keeps only what the running instance uses: the
// program path and, when it is the only argument, that argument (a link); else the path alone.
// The launch's texts always stay.
HandOff fit_hand_off(HandOff hand_off, std::size_t max_bytes);
// False for a message that is not a hand-off (the check of a stale socket
// sends an empty one). A message without a launch (from a start of an older
// version) or with an unusable one is still a hand-off, with an empty launch.
bool decode_hand_off(const std::string& message, HandOff& out);

// The socket path for the application identifier under the runtime folder.
std::string single_instance_socket_path(const std::string& runtime_dir, const std::string& identifier);

class SingleInstance {
 public:
  enum class Outcome {
    primary,     // this process is the running instance and now listens
    handed_off,  // another instance took the arguments; this one should end
    busy,        // another instance holds the socket but did not take them; this one must end too
    failed,      // nobody holds the place and this process cannot take it; error says why (it may run alone)
  };

  // on_hand_off runs on a worker thread for each later start.
  static Outcome acquire(const std::string& socket_path, const HandOff& own,
                         const std::function<void(HandOff)>& on_hand_off, std::unique_ptr<SingleInstance>& out,
                         std::string& error);

  // While set, later starts wait (up to 15 s) for the next instance instead of handing off to this
  // one: this process is about to end and a new one to take its place.
  void set_leaving(bool leaving);

 private:
  std::unique_ptr<platform::LocalSocketServer> server_;
};

}  // namespace qb
