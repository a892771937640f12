#pragma once
// Per-user folders of the application.
#include <string>

namespace qb::platform {

// $XDG_CONFIG_HOME or ~/.config
std::string user_config_home();
// $XDG_DATA_HOME/<identifier> or ~/.local/share/<identifier>
std::string app_data_dir(const std::string& identifier);
// $XDG_CONFIG_HOME/<identifier> or ~/.config/<identifier>
std::string app_config_dir(const std::string& identifier);
// $XDG_CACHE_HOME/<identifier> or ~/.cache/<identifier>
std::string app_cache_dir(const std::string& identifier);
// $XDG_RUNTIME_DIR, or a private folder under the temporary folder
std::string user_runtime_dir();
std::string current_dir();

}  // namespace qb::platform
