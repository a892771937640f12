/*
 * Parses URLs of non-special schemes into their URL Standard serialisation. Input is first turned
 * into trimmed scalar values by prepare and split at the scheme by take_scheme.
 * parse_non_special_url then reads the authority (user information, an opaque or IPv6 host, a
 * port), the path, the query and the fragment in that order, percent-encoding each through encode
 * with its own set. url_scheme stops after the scheme, and url_has_origin compares text without
 * parsing it.
 */
#include "base/url.h"

#include <array>
#include <cstdint>
#include <vector>

#include "base/utf8.h"

namespace qb {
namespace {

bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  // Only called after is_hex; setting bit 0x20 lowers an ASCII letter, so 'C' and 'c' both give
  // 12.
  return static_cast<int>((c | 0x20) - 'a' + 10);
}

// The input as scalar values, with leading and trailing C0 controls and
// spaces stripped and every tab and newline removed.
std::u32string prepare(std::string_view s) {
  std::u32string out;
  for (char32_t cp : decode_utf8(s)) {
    if (cp != '\t' && cp != '\n' && cp != '\r') out += cp;
  }
  // Tabs and newlines are already gone; now anything up to U+0020 is cut from either end, so " a:b
  // c " becomes "a:b c" and the inner space stays.
  std::size_t begin = 0, end = out.size();
  while (begin < end && out[begin] <= 0x20) ++begin;
  while (end > begin && out[end - 1] <= 0x20) --end;
  return out.substr(begin, end - begin);
}

enum class Set { c0, fragment, query, path, userinfo };

// Everything below U+0020 or above U+007E is in every set, so non-ASCII is always escaped.
// Fragment adds space, '"', '<', '>' and '`'; query has those but '`', plus '#'; path adds '?',
// '^', '`', '{' and '}'; userinfo adds '/', ':', ';', '=', '@', '[', '\', ']' and '|'.
bool in_set(char32_t c, Set set) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == Set::c0) return false;
  bool fragment = c == ' ' || c == '"' || c == '<' || c == '>';
  if (set == Set::fragment) return fragment || c == '`';
  bool query = fragment || c == '#';
  if (set == Set::query) return query;
  bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
  if (set == Set::path) return path;
  return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']') || c == '|';
}

void append_encoded(std::string& out, char32_t c, Set set) {
  if (!in_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  // Each UTF-8 byte becomes %XX in upper case, so U+00E9 turns into %C3%A9.
  std::string utf8;
  append_utf8(utf8, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char byte : utf8) {
    auto b = static_cast<unsigned char>(byte);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

std::string encode(std::u32string_view s, Set set) {
  std::string out;
  for (char32_t c : s) append_encoded(out, c, set);
  return out;
}

bool is_forbidden_host(char32_t c) {
  // clang-format off
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
  // clang-format on
}

std::optional<std::string> parse_ipv6(std::u32string_view in) {
  std::array<std::uint16_t, 8> addr{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t k) -> char32_t { return k < in.size() ? in[k] : 0; };
  // The text between the brackets fills eight 16-bit pieces. A leading colon must begin "::";
  // compress names the first piece written after the gap, and those pieces move to the end once
  // all are read: "::1" writes 1 into piece 1, which ends as piece 7.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    int value = 0, length = 0;
    // At most four hex digits per piece; after four, a fifth digit is neither a colon nor the end,
    // so "12345" fails.
    while (length < 4 && p < in.size() && is_hex(in[p])) {
      value = value * 16 + hex_value(in[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0 || piece > 6) return std::nullopt;
      p -= length;
      int seen = 0;
      while (p < in.size()) {
        int v4 = -1;
        if (seen > 0) {
          if (in[p] == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (p >= in.size() || !is_digit(in[p])) return std::nullopt;
        while (p < in.size() && is_digit(in[p])) {
          int n = static_cast<int>(in[p] - '0');
          if (v4 == -1)
            v4 = n;
          else if (v4 == 0)
            return std::nullopt;
          else
            v4 = v4 * 10 + n;
          if (v4 > 255) return std::nullopt;
          ++p;
        }
        addr[piece] = static_cast<std::uint16_t>(addr[piece] * 0x100 + v4);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      // Leaves the loop so the hex value read before the rewind is never stored as a piece.
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    addr[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // For "1::2:3" the pieces read are 1, 0, 2, 3 with compress 2; the two after the gap swap into
    // pieces 6 and 7, giving 1:0:0:0:0:0:2:3.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(addr[piece], addr[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  // best_len starts at 1, so a lone zero is never compressed, and the strict comparison keeps the
  // first of equal runs: 1:0:0:2:0:0:3:4 gives [1::2:0:0:3:4].
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && addr[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && addr[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // The colon after the previous piece is already written, so one more makes "::"; at the
      // start both are needed, and a run reaching piece 7 ends the text, as in [1::].
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    std::uint16_t v = addr[i];
    do {
      hex.insert(hex.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::optional<std::string> parse_opaque_host(std::u32string_view in) {
  if (!in.empty() && in.front() == '[') {
    if (in.back() != ']') return std::nullopt;
    return parse_ipv6(in.substr(1, in.size() - 2));
  }
  for (char32_t c : in) {
    if (is_forbidden_host(c)) return std::nullopt;
  }
  return encode(in, Set::c0);
}

bool is_single_dot(std::u32string_view s) { return s == U"." || s == U"%2e" || s == U"%2E"; }
// "..", with either dot possibly written "%2e" in any case.
bool is_double_dot(std::u32string_view s) {
  for (std::size_t split : {std::size_t{1}, std::size_t{3}}) {
    if (split < s.size() && is_single_dot(s.substr(0, split)) && is_single_dot(s.substr(split))) {
      return true;
    }
  }
  return false;
}

constexpr std::array<std::u32string_view, 6> kSpecialSchemes = {U"ftp", U"file", U"http", U"https", U"ws", U"wss"};

// Splits off the scheme; `rest` is what follows the colon.
std::optional<std::u32string> take_scheme(const std::u32string& in, std::u32string_view& rest) {
  // The first character must be a letter, so ":x" has no scheme, and text without any colon has
  // none either; letters are lowered, so "A+B:x" gives "a+b".
  if (in.empty() || !is_alpha(in[0])) return std::nullopt;
  std::u32string scheme;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c == ':') {
      rest = std::u32string_view(in).substr(i + 1);
      return scheme;
    }
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    scheme += (c >= 'A' && c <= 'Z') ? c + 32 : c;
  }
  return std::nullopt;
}

}  // namespace

bool url_has_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::optional<std::string> url_scheme(std::string_view input) {
  std::u32string in = prepare(input);
  std::u32string_view rest;
  auto scheme = take_scheme(in, rest);
  if (!scheme) return std::nullopt;
  return encode(*scheme, Set::c0);
}

std::optional<std::string> parse_non_special_url(std::string_view input) {
  std::u32string in = prepare(input);
  std::u32string_view rest;
  auto scheme = take_scheme(in, rest);
  if (!scheme) return std::nullopt;
  for (auto special : kSpecialSchemes) {
    if (*scheme == special) return std::nullopt;
  }

  std::string out = encode(*scheme, Set::c0) + ":";
  std::size_t p = 0;
  auto at_end_of_path = [&](std::size_t k) { return k >= rest.size() || rest[k] == '?' || rest[k] == '#'; };

  bool has_host = false;
  if (rest.substr(0, 2) == U"//") {
    p = 2;
    std::size_t end = p;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#') ++end;
    std::u32string_view authority = rest.substr(p, end - p);
    p = end;
    std::string username, password;
    std::size_t at_sign = authority.rfind(U'@');
    if (at_sign != std::u32string_view::npos) {
      std::u32string_view userinfo = authority.substr(0, at_sign);
      authority = authority.substr(at_sign + 1);
      if (authority.empty()) return std::nullopt;
      bool password_seen = false;
      for (char32_t c : userinfo) {
        // Every '@' but the last belongs to the user information.
        if (c == ':' && !password_seen) {
          password_seen = true;
          continue;
        }
        append_encoded(password_seen ? password : username, c, Set::userinfo);
      }
    }
    // host[:port]; a colon inside brackets belongs to an IPv6 address.
    std::size_t colon = std::u32string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
      if (authority[i] == '[')
        in_brackets = true;
      else if (authority[i] == ']')
        in_brackets = false;
      else if (authority[i] == ':' && !in_brackets) {
        colon = i;
        break;
      }
    }
    std::u32string_view host_text = authority.substr(0, colon);
    std::string port;
    if (colon != std::u32string_view::npos) {
      if (host_text.empty()) return std::nullopt;
      std::u32string_view digits = authority.substr(colon + 1);
      std::uint32_t value = 0;
      // Digits are checked as they come, so a value past 65535 fails before it can overflow;
      // leading zeros drop ("0080" gives 80), and an empty port after the colon is left out.
      for (char32_t c : digits) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
      }
      if (!digits.empty()) port = std::to_string(value);
    }
    auto host = parse_opaque_host(host_text);
    if (!host) return std::nullopt;
    has_host = true;
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (!port.empty()) out += ":" + port;
  }

  if (has_host || (p < rest.size() && rest[p] == '/')) {
    // A path of segments. After a host it starts only where something other
    // than a query or fragment follows.
    std::vector<std::string> segments;
    bool path = !has_host || !at_end_of_path(p);
    if (path && rest[p] == '/') ++p;
    while (path) {
      std::size_t end = p;
      while (!at_end_of_path(end) && rest[end] != '/') ++end;
      std::u32string_view segment = rest.substr(p, end - p);
      bool more = end < rest.size() && rest[end] == '/';
      // ".." drops the last segment and "." adds none; either one at the end leaves an empty
      // segment so the output ends in '/': "a:/b/c/.." gives "a:/b/".
      if (is_double_dot(segment)) {
        if (!segments.empty()) segments.pop_back();
        if (!more) segments.emplace_back();
      } else if (is_single_dot(segment)) {
        if (!more) segments.emplace_back();
      } else {
        segments.push_back(encode(segment, Set::path));
      }
      p = more ? end + 1 : end;
      path = more;
    }
    // Without a host, a leading empty segment would start the path with "//", which would be read
    // again as an authority; "/." in front keeps it a path, so "a:/.//b" stays "a:/.//b".
    if (!has_host && segments.size() > 1 && segments[0].empty()) out += "/.";
    for (const auto& segment : segments) out += "/" + segment;
  } else {
    // An opaque path.
    for (; !at_end_of_path(p); ++p) {
      // Only controls and non-ASCII are escaped here; a space stays as it is unless a query or
      // fragment follows it: "a:b ?q" gives "a:b%20?q".
      bool before_query = p + 1 < rest.size() && (rest[p + 1] == '?' || rest[p + 1] == '#');
      if (rest[p] == ' ' && before_query) {
        out += "%20";
      } else {
        append_encoded(out, rest[p], Set::c0);
      }
    }
  }

  if (p < rest.size() && rest[p] == '?') {
    std::size_t end = rest.find(U'#', p);
    if (end == std::u32string_view::npos) end = rest.size();
    out += "?" + encode(rest.substr(p + 1, end - p - 1), Set::query);
    p = end;
  }
  if (p < rest.size() && rest[p] == '#') {
    out += "#" + encode(rest.substr(p + 1), Set::fragment);
  }
  return out;
}

}  // namespace qb
