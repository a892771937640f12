// Starting this program again on Windows, with no arguments at all.
#include "platform/relaunch.h"
#include "platform/spawn.h"
#include "platform/win32/run_key_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {

bool start_self_again(std::string& error) {
  std::string path = win32::narrow(win32::current_executable_path());
  if (path.empty()) {
    error = "cannot find this program's file";
    return false;
  }
  // No start argument is passed on: a sign-in link's ticket is single use.
  return spawn_detached({path}, error);
}

}  // namespace qb::platform
