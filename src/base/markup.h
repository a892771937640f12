// Text for a reader of simple markup (a notification server with
// "body-markup"): & < > ' " become entities, everything else stays.
#pragma once

#include <string>
#include <string_view>

namespace qb {

std::string escape_body_markup(std::string_view text);

}  // namespace qb
