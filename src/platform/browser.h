#pragma once
// The user's default browser.
#include <string>

namespace qb::platform {

// Opens the web address in the default browser and does not wait for it; no
// shell reads the address. False with the reason in error when it cannot.
bool open_in_browser(const std::string& url, std::string& error);

}  // namespace qb::platform
