#include "platform/browser.h"

#include "platform/spawn.h"

namespace qb::platform {

// One argv element: the address cannot become a second argument or a command.
bool open_in_browser(const std::string& url, std::string& error) { return spawn_detached({"xdg-open", url}, error); }

}  // namespace qb::platform
