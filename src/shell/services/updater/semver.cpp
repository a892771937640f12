/*
 * Orders semantic versions by major, minor and patch first. A version with no pre-release sorts
 * after any with one. Otherwise the dot-separated identifiers are compared pair by pair: numeric
 * ones by value and before alphanumeric ones, with the longer list winning a tie.
 */
#include "shell/services/updater/semver.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace qb {
namespace {

// Always returns at least one part: "rc.1" gives "rc" and "1", and "a..b" keeps the empty middle
// part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool numeric(std::string_view part) {
  return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int compare_identifier(std::string_view a, std::string_view b) {
  bool an = numeric(a), bn = numeric(b);
  if (an && bn) {
    // Leading zeros are refused when parsing, so length orders first.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Equal lengths make digit strings compare as numbers: "12" sorts after "11" here, and "10"
    // sorts after "9" by the length step above.
    return a.compare(b);
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
  // Alphanumeric identifiers compare as byte strings, so "Beta" sorts before "alpha".
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() == b.pre_release.empty()) return 0;
    return a.pre_release.empty() ? 1 : -1;
  }
  auto left = split_dots(a.pre_release), right = split_dots(b.pre_release);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i)
    if (int c = compare_identifier(left[i], right[i])) return c < 0 ? -1 : 1;
  // When all shared identifiers are equal, the longer list sorts after, so 1.0.0-rc comes before
  // 1.0.0-rc.1.
  return compare_numbers(left.size(), right.size());
}

}  // namespace qb
