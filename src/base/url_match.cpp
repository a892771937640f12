// URL patterns of the scopes. The rules:
// - A pattern and a URL are split into scheme, host, port, path and query; "*"
//   stands for any run of characters within the part where it stands, so a
//   host wildcard never reaches into the port or the path.
// - Schemes and hosts compare without regard to letter case; paths and
//   queries compare exactly.
// - A pattern without a port matches only the scheme's default port (an
//   explicit default port counts as none), except that a host of "*" alone,
//   with no port, matches any host on any port.
// - An empty path counts as "/"; a pattern without a path matches any path,
//   and a pattern without a query matches any query. Fragments never matter.
// - A host outside ASCII (an international name not yet in its "xn--" form)
//   matches only a host pattern of "*" alone: how another program maps it to
//   ASCII must never decide whether it lies inside a named domain.
// - A URL with user information ("user@host"), an empty or malformed host, a
//   bad port, a backslash, a space or a control character matches nothing.
// - Schemes without an authority ("mailto:", "tel:") match on the text after
//   the colon.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace qb {

bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

struct ParsedUrl {
  std::string scheme;
  bool has_authority = false;
  std::string host;
  std::optional<std::uint32_t> port;  // none for the scheme's default port
  bool has_path = false;
  std::string path;
  bool has_query = false;
  std::string query;
  std::string opaque;  // after "scheme:" when there is no authority
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::uint32_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return std::nullopt;
}

bool needs_authority(std::string_view scheme) { return default_port(scheme).has_value(); }

bool host_char_ok(char c, bool pattern) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;  // UTF-8 of an international name
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') return true;
  return pattern && c == '*';
}

bool host_ok(std::string_view host, bool pattern) {
  if (host.empty()) return false;
  if (host.front() == '[') {  // IPv6 literal
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) return false;
    return true;
  }
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return false;  // empty label
      label = 0;
    } else if (host_char_ok(c, pattern)) {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

std::optional<ParsedUrl> parse(std::string_view text, bool pattern) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '\\') return std::nullopt;
  }
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  ParsedUrl url;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = lower(text[i]);
    bool ok = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    url.scheme.push_back(c);
  }
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) {
    if (needs_authority(url.scheme)) return std::nullopt;
    url.opaque = std::string(rest);
    return url;
  }
  rest.remove_prefix(2);
  url.has_authority = true;
  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // user information

  std::string_view host = authority, port;
  if (authority.starts_with("[")) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (std::size_t c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  for (char c : host) url.host.push_back(lower(c));
  if (!host_ok(url.host, pattern)) return std::nullopt;
  if (!port.empty()) {
    if (port.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    if (value != default_port(url.scheme)) url.port = value;
  }

  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  url.has_path = !path.empty();
  url.path = path.empty() ? "/" : std::string(path);
  rest.remove_prefix(path.size());
  if (rest.starts_with("?")) {
    url.has_query = true;
    url.query = std::string(rest.substr(1, rest.find('#') == std::string_view::npos ? rest.npos : rest.find('#') - 1));
  }
  return url;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool matches(const ParsedUrl& pattern, const ParsedUrl& url) {
  if (pattern.scheme != url.scheme || pattern.has_authority != url.has_authority) return false;
  if (!pattern.has_authority) return glob_match(pattern.opaque, url.opaque);
  // "*" without a port is any host on any port; a named host matches ASCII hosts only.
  const bool any_host = pattern.host == "*" && !pattern.port;
  if (!any_host &&
      ((pattern.host != "*" && !is_ascii(url.host)) || !glob_match(pattern.host, url.host) || pattern.port != url.port))
    return false;
  if (pattern.has_path && !glob_match(pattern.path, url.path)) return false;
  if (pattern.has_query && !glob_match(pattern.query, url.query)) return false;
  return true;
}

bool any_matches(const std::vector<nlohmann::json>& patterns, const ParsedUrl& url) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const nlohmann::json& value) {
    if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) return false;
    std::optional<ParsedUrl> pattern = parse(value["url"].get_ref<const std::string&>(), true);
    return pattern && matches(*pattern, url);
  });
}

}  // namespace

bool url_pattern_matches(std::string_view pattern, std::string_view url) {
  std::optional<ParsedUrl> p = parse(pattern, true);
  std::optional<ParsedUrl> u = parse(url, false);
  return p && u && matches(*p, *u);
}

bool url_in_scope(const UrlScope& scope, std::string_view url) {
  std::optional<ParsedUrl> parsed = parse(url, false);
  return parsed && any_matches(scope.allow, *parsed) && !any_matches(scope.deny, *parsed);
}

std::string url_scope_refusal(std::string_view url) { return "URL not allowed by the scope: " + std::string(url); }

}  // namespace qb
