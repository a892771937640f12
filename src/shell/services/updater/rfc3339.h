#pragma once
// RFC 3339 date and time ("2026-12-16T09:05:00Z", "…+09:00").
#include <string_view>

namespace qb {

// True for a full date, "T" and a full time with "Z" or a numeric offset;
// fractions of a second and the leap second 60 are allowed.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace qb
