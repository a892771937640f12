/*
 * A refused reload leaves last_reload_ unchanged: after a reload at 0 s, a crash at 20 s is
 * refused and one at 31 s reloads.
 */
#include "base/page_recovery.h"

namespace qb {

bool PageRecovery::should_reload(Clock::time_point now, std::string_view what, std::string& line) {
  if (last_reload_ && now - *last_reload_ < quiet_time) {
    line = "[window] the web process " + std::string(what) + " again; not reloading the page";
    return false;
  }
  last_reload_ = now;
  line = "[window] the web process " + std::string(what) + "; reloading the page";
  return true;
}

}  // namespace qb
