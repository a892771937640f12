// Waiting in a test for what the default main context delivers.
#pragma once

#include <glib.h>

namespace qb::testing {

// Runs the default main context until `done` or `ms` have passed; what `done` says then.
template <typename Done>
bool spin_until(Done done, int ms = 5000) {
  gint64 deadline = g_get_monotonic_time() + gint64{ms} * 1000;
  while (!done() && g_get_monotonic_time() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  return done();
}

inline void spin_for(int ms) {
  spin_until([] { return false; }, ms);
}

}  // namespace qb::testing
