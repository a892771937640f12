// The one URL module of the host: WHATWG parsing of the program's own link
// scheme, origins, and the URL patterns and scopes that hold commands to
// their allowed addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb {

// --- parsing (url_parse.cpp) ---------------------------------------------------

// The scheme of an absolute URL, lower case; nullopt when the input has none.
std::optional<std::string> url_scheme(std::string_view input);

// The serialisation of `input` parsed without a base, as the URL Standard
// serialises it; nullopt on a parse error, and for the special schemes (http,
// https, ws, wss, ftp, file), whose host rules are not implemented here.
std::optional<std::string> parse_non_special_url(std::string_view input);

// True when `url` is `origin` itself or lies under it ("qb://localhost/x";
// "qb://localhost.example/" is another origin).
bool url_has_origin(std::string_view url, std::string_view origin);

// --- patterns and scopes (url_match.cpp, where the rules are) ------------------

// Allow and deny lists of {"url": PATTERN} objects. A URL is inside the scope
// when it matches an allow pattern and no deny pattern.
struct UrlScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

bool url_pattern_matches(std::string_view pattern, std::string_view url);
bool url_in_scope(const UrlScope& scope, std::string_view url);
// The refusal text for a URL outside a scope.
std::string url_scope_refusal(std::string_view url);

// "*" stands for any run of characters; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace qb
