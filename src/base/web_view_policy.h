// What the main window's web view may load and open, the same on every platform.
#pragma once

#include <string_view>

namespace qb {

// Only the program's own pages load in the window: `url` must lie at `origin`
// ("qb://localhost"). Links leave through the opener, never by navigating.
bool navigation_allowed(std::string_view url, std::string_view origin);

enum class NewWindowAction { refuse, open_in_browser };

// No second window ever opens. A web link that the user asked to open in one
// (a middle click) goes to the user's browser; anything else is refused.
NewWindowAction new_window_action(std::string_view url, bool user_initiated);

}  // namespace qb
