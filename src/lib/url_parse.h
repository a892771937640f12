// WHATWG URL parsing of absolute URLs with a non-special scheme (such as the
// program's own link scheme), serialised the way the URL Standard does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// The scheme of an absolute URL, lower case; nullopt when the input has none.
std::optional<std::string> url_scheme(std::string_view input);

// The serialisation of `input` parsed without a base; nullopt on a parse
// error, and for the special schemes (http, https, ws, wss, ftp, file), whose
// host rules are not implemented here.
std::optional<std::string> parse_non_special_url(std::string_view input);

}  // namespace qb
