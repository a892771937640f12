#pragma once
// The XDG autostart entry: $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
#include <string>

namespace qb::platform {

// One argument as a desktop entry's Exec value holds it: quoted by the
// Exec rules when it needs to be, "%" doubled, then escaped as a string value.
std::string desktop_exec_argument(const std::string& argument);

// The entry's text for a program shown as `name`.
std::string autostart_entry_text(const std::string& name, const std::string& program);

// Where the entry of `identifier` lives for this user.
std::string autostart_entry_path(const std::string& identifier);

}  // namespace qb::platform
