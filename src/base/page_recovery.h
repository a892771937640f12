// What the window does when the process that renders its page ends.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// The page is reloaded after its process ends abnormally, but not again within
// 30 s of the last reload, so a page that always crashes does not spin.
class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds quiet_time{30};

  // True: reload now. `what` says how the process ended ("crashed"); `line`
  // gets the one line for standard error either way.
  bool should_reload(Clock::time_point now, std::string_view what, std::string& line);

 private:
  std::optional<Clock::time_point> last_reload_;
};

}  // namespace qb
