#pragma once
// The unread count that docks and launchers show on the program's entry.
#include <cstdint>
#include <string>

namespace qb::platform {

// Publishes `count` for the desktop entry `desktop_id` ("<id>.desktop");
// 0 hides the count. Answers an error text on failure, empty on success.
std::string publish_launcher_count(const std::string& desktop_id, std::int64_t count);

}  // namespace qb::platform
