#include "base/web_view_policy.h"

#include "base/url.h"

namespace qb {

bool navigation_allowed(std::string_view url, std::string_view origin) {
  return !origin.empty() && url_has_origin(url, origin);
}

NewWindowAction new_window_action(std::string_view url, bool user_initiated) {
  // The same web addresses that the page's own links may open.
  const bool web_link = url.starts_with("https://") || url.starts_with("http://");
  return user_initiated && web_link ? NewWindowAction::open_in_browser : NewWindowAction::refuse;
}

}  // namespace qb
