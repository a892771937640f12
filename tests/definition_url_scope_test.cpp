/*
 * Checks the URL scopes built from deployment settings and the pattern matcher they rest on.
 * build_command_scopes turns the settings into six scopes keyed 1 to 6, each with allow and deny
 * lists of {"url": pattern} objects. url_in_scope tests a URL against one scope, and
 * url_pattern_matches compares one pattern with one URL. The table test runs twice: once with the
 * compiled-in hosts and once with the hosts kept apart by distinct_settings, with fill putting the
 * chosen hosts into each case. A seeded mutation run checks that whatever scope 1 admits names
 * only the configured hosts over https.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "shell/definition/authority.h"
#include "shell/definition/app_config.h"
#include "shell/definition/capabilities.h"

namespace qb {
namespace {

// Hosts apart from one another, beside the compiled-in ones (where the API and
// the backend domain may be one host).
DeploymentSettings distinct_settings() {
  // Starts from the compiled-in settings so fields not set below keep their values. The four hosts
  // set here all differ, so the API host never equals the backend domain, and both carry a
  // non-default port.
  DeploymentSettings s = deployment_settings();
  s.api_host = "api.example.test:47443";
  s.backend_service_domain = "example.test:47443";
  s.login_site_host = "www.example.test";
  s.update_host = "dl.example.test";
  return s;
}

// "{api}", "{backend}", "{login}" and "{update}" stand for the hosts.
std::string fill(std::string text, const DeploymentSettings& s = deployment_settings()) {
  // Each placeholder points into s, so replacements use the settings passed in, whether the
  // compiled-in or the distinct ones.
  const std::pair<const char*, const std::string*> names[] = {{"{api}", &s.api_host},
                                                              {"{backend}", &s.backend_service_domain},
                                                              {"{login}", &s.login_site_host},
                                                              {"{update}", &s.update_host}};
  for (const auto& [name, value] : names)
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::strlen(name), *value);
  return text;
}

TEST(UrlScopes, PatternsComeFromTheSettings) {
  auto scopes = build_command_scopes(deployment_settings());
  // The later at() calls throw for a missing key, so the size check comes first and keeps the
  // failure readable.
  ASSERT_EQ(scopes.size(), 6u);
  std::vector<nlohmann::json> http = {{{"url", fill("https://{api}/*")}}, {{"url", fill("https://*.{backend}/*")}}};
  // Scopes 1 to 5 carry the same two allow patterns: the API host at any path, and any sub-domain
  // of the backend domain. None has deny patterns.
  for (std::uint32_t id = 1; id <= 5; ++id) {
    EXPECT_EQ(scopes.at(id).allow, http) << id;
    EXPECT_TRUE(scopes.at(id).deny.empty());
  }
  // The vectors are compared element by element, so the order of the patterns matters: the login
  // site first, then any https URL, then any http URL.
  std::vector<nlohmann::json> opener = {
      {{"url", fill("https://{login}/*")}}, {{"url", "https://*"}}, {{"url", "http://*"}}};
  EXPECT_EQ(scopes.at(6).allow, opener);
  EXPECT_TRUE(scopes.at(6).deny.empty());
}

class UrlScopeTable : public ::testing::TestWithParam<DeploymentSettings> {};

TEST_P(UrlScopeTable, HttpAndOpenerScopes) {
  const DeploymentSettings& settings = GetParam();
  const bool shared_host = settings.api_host == settings.backend_service_domain;
  auto scopes = build_command_scopes(settings);
  struct Case {
    std::uint32_t scope;
    const char* url;
    bool inside;
  };
  // Each url holds placeholders that are filled from the current parameter. The scope number picks
  // the scope through at(), so a number outside 1 to 6 throws instead of passing.
  const Case cases[] = {
      // the service's interface
      {1, "https://{api}/api", true},
      {1, "https://{api}/api/chat/rooms?limit=30&cursor=a%20b", true},
      {1, "https://{api}/api/auth/desktop/session#frag", true},
      {1, "https://{api}", true},  // empty path counts as "/"
      {1, "https://{api}/", true},
      {1, "HTTPS://{api}/api", true},
      {1, "http://{api}/api", false},
      {1, "wss://{api}/api", false},
      {1, "https:{api}/api", false},
      {1, "https:/{api}/api", false},
      // sub-domains of the backend domain, never the bare domain
      {1, "https://media.{backend}/o/abc.jpg?sig=1", true},
      {1, "https://a.b.{backend}/upload", true},
      {1, "https://MEDIA.{backend}/x", true},
      {1, "https://{backend}/x", shared_host},  // passes only as the API host
      {1, "https://.{backend}/x", false},
      {1, "http://media.{backend}/x", false},
      {1, "https://evil.com/.{backend}/x", false},
      {1, "https://evil.com?.{backend}/x", false},
      {1, "https://evil.com#.{backend}/x", false},
      {1, "https://media{backend}/x", false},
      {1, "https://xn--3e0b707e.{backend}/x", true},
      {1, "https://한국.{backend}/x", false},            // only in its ASCII form
      {1, "https://evil.comï¼.{backend}/x", false},  // a full-width solidus
      // hosts that try to look like the configured one
      {1, "https://{api}.evil/api", false},
      {1, "https://{api}.evil.com/api", false},
      {1, "https://evil.{api}@attacker/api", false},
      {1, "https://{api}@attacker/api", false},
      {1, "https://user:pw@{api}/api", false},
      {1, "https://{api}\\@attacker/api", false},
      {1, "https://{api}%2f@attacker/api", false},
      {1, "https://{api} /api", false},
      {1, "https://{api}\t/api", false},
      {1, "https://{api}\n/api", false},
      {1, "https://evil.com/{api}/api", false},
      {1, "https://{api}:1/api", false},
      {1, "https://{update}x/downloads/pc/latest.json", false},
      {1, "", false},
      {1, "not a url", false},
      {5, "https://{api}/api/x", true},
      {5, "https://example.com/", false},
      // links the opener may show
      {6, "https://{login}/chat/desktop-login", true},
      {6, "https://example.com/a?b=c", true},
      {6, "http://example.com", true},
      {6, "https://example.com:8443/x", true},
      {6, "https://[2001:db8::1]/x", true},
      {6, "https://한국.kr/", true},
      {6, "mailto:someone@example.com", false},
      {6, "tel:+82101234", false},
      {6, "javascript:alert(1)", false},
      {6, "file:///etc/passwd", false},
      {6, "ftp://example.com/", false},
      {6, "https://user@example.com/", false},
      {6, "https:///path", false},
      {6, "//example.com/", false},
  };
  for (const Case& c : cases) {
    // Every case's URL is filled from the parameter, so one table covers both the shared-host and
    // the distinct-host settings.
    std::string url = fill(c.url, settings);
    EXPECT_EQ(url_in_scope(scopes.at(c.scope), url), c.inside) << "scope " << c.scope << ": " << url;
  }
}

// The name generator gives readable instance names: index 0 is the compiled-in settings and index
// 1 the distinct ones.
INSTANTIATE_TEST_SUITE_P(Hosts, UrlScopeTable, ::testing::Values(deployment_settings(), distinct_settings()),
                         [](const auto& info) { return info.index == 0 ? "compiled_in" : "distinct"; });

TEST(UrlScopes, TheUpdateHostIsOutsideTheHttpScopeWhenItIsAnotherHost) {
  DeploymentSettings settings = deployment_settings();
  // The compiled-in API host and backend domain stay as they are. An update host on another domain
  // matches neither scope-1 pattern, so it is refused.
  settings.update_host = "updates.example.net";
  auto scopes = build_command_scopes(settings);
  EXPECT_FALSE(url_in_scope(scopes.at(1), "https://updates.example.net/downloads/pc/latest.json"));
}

// Mutated addresses: whatever passes the HTTP scope must, read plainly, name
// the API host or a sub-domain of the backend domain over https.
TEST(UrlScopes, MutatedAddressesNeverLeaveTheNamedHosts) {
  // Distinct hosts keep the api and sub checks below apart, so a URL can pass only one of them.
  const DeploymentSettings settings = distinct_settings();
  const UrlScope scope = build_command_scopes(settings).at(1);
  const std::string seeds[] = {fill("https://{api}/api/x?y=1#z", settings),
                               fill("https://media.{backend}/o/a.jpg", settings)};
  // The alphabet mixes URL separators, a percent sign, brackets, the wildcard, whitespace,
  // letters, a digit and two non-ASCII bytes. Each of these could shift where a lenient parser
  // sees the host.
  const std::string alphabet = "/\\@:.?#%[]* \t-_aZ0\xc3\xbc";
  // A fixed seed makes every run apply the same mutations, so a failing URL repeats.
  std::mt19937 random(20241216);
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::size_t passed = 0;
  for (int round = 0; round < 20000; ++round) {
    // The two seeds take turns, so both the API host and the backend sub-domain get about 10000
    // rounds each.
    std::string url = seeds[round % 2];
    // One to three edits per round; each is an insert, a replacement or an erase. The position may
    // equal the size, which only the insert uses, as an append.
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      std::size_t at = random() % (url.size() + 1);
      char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: url.insert(at, 1, c); break;
        case 1:
          if (at < url.size()) url[at] = c;
          break;
        default:
          if (at < url.size()) url.erase(at, 1);
          break;
      }
    }
    // Refused URLs need no further check; only admitted ones must satisfy the assertions below.
    if (!url_in_scope(scope, url)) continue;
    ++passed;
    std::string text = lower(url);
    ASSERT_TRUE(text.starts_with("https://")) << url;
    std::string authority = text.substr(8, text.find_first_of("/?#", 8) - 8);
    bool api = authority == settings.api_host;
    // At least one character must come before the dot. ".example.test:47443" alone is only the
    // domain's size plus one, so it fails the size test.
    bool sub = authority.size() > settings.backend_service_domain.size() + 1 &&
               authority.ends_with("." + settings.backend_service_domain);
    EXPECT_TRUE(api || sub) << url;
    // None of these characters may survive in an admitted authority, since each could make a plain
    // reading of the host differ from a parser's.
    EXPECT_EQ(authority.find_first_of("@\\ %[]*\t"), std::string::npos) << url;
  }
  // This guards against the check turning empty: if too few mutations pass, the assertions above
  // would hardly run.
  EXPECT_GT(passed, 1000u);  // the mutations leave many valid addresses
}

TEST(UrlPattern, MatchingRules) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  };
  // Ports, host wildcards, paths, letter case, malformed URLs and schemes without an authority are
  // checked one at a time against single patterns. No scopes are involved.
  const Case cases[] = {
      // ports: a pattern without one matches only the default port
      {"https://example.com/*", "https://example.com/", true},
      {"https://example.com/*", "https://example.com:443/", true},
      {"https://example.com/*", "https://example.com:8443/", false},
      {"https://example.com:443/*", "https://example.com/", true},
      {"https://example.com:8443/*", "https://example.com:8443/a", true},
      {"https://example.com:8443/*", "https://example.com:08443/a", true},
      {"https://example.com:8443/*", "https://example.com/a", false},
      {"https://example.com:8443/*", "https://example.com:8444/a", false},
      {"https://example.com/*", "https://example.com:/a", true},
      {"https://example.com/*", "https://example.com:0/a", false},
      {"https://example.com/*", "https://example.com:65536/a", false},
      {"https://example.com/*", "https://example.com:x/a", false},
      {"http://example.com/*", "http://example.com:80/a", true},
      {"https://*", "https://example.com:8443/a", true},
      {"https://*:8443", "https://a.example.com:8443/a", true},
      {"https://*:8443", "https://a.example.com/a", false},
      // the host wildcard stays in the host
      {"https://*.example.com/*", "https://a.example.com/", true},
      {"https://*.example.com/*", "https://example.com/", false},
      {"https://*.example.com:8443/*", "https://a.example.com:8443/", true},
      {"https://*.example.com:8443/*", "https://a.example.com/", false},
      {"https://a*/*", "https://abc/", true},
      {"https://a*/*", "https://abc:8443/", false},
      // paths and queries
      {"https://example.com/api/*", "https://example.com/api/x", true},
      {"https://example.com/api/*", "https://example.com/apix", false},
      {"https://example.com/api/*", "https://example.com/API/x", false},
      {"https://example.com/api/*", "https://example.com/x?/api/", false},
      {"https://example.com/*", "https://example.com", true},
      {"https://example.com", "https://example.com/any/path?q", true},
      {"https://example.com/a?x=*", "https://example.com/a?x=1", true},
      {"https://example.com/a?x=*", "https://example.com/a?y=1", false},
      {"https://example.com/a?x=*", "https://example.com/a", false},
      // letter case: scheme and host fold, paths do not
      {"HTTPS://EXAMPLE.COM/a", "https://example.com/a", true},
      {"https://example.com/a", "https://Example.COM/a", true},
      {"https://example.com/a", "https://example.com/A", false},
      // malformed URLs match nothing, not even "*"
      {"https://*", "https://", false},
      {"https://*", "https://a..b/", false},
      {"https://*", "https://a.b./", false},
      {"https://*", "https://a b/", false},
      {"https://*", "https://a%62/", false},
      {"https://*", "https://[::1/", false},
      {"https://*", "https://[::1]x/", false},
      {"https://*", "https://[::1]:8443/", true},
      {"https://*", "1https://a/", false},
      {"https://*", "https://a/\x7f", false},
      // schemes without an authority
      {"mailto:*", "mailto:a@example.com", true},
      {"mailto:*", "MAILTO:a@example.com", true},
      {"mailto:*", "mailto://a@example.com", false},
      {"tel:*", "tel:+8210", true},
      {"tel:*", "mailto:+8210", false},
  };
  // The message names both the pattern and the URL, since the same URL appears under several
  // patterns.
  for (const Case& c : cases) EXPECT_EQ(url_pattern_matches(c.pattern, c.url), c.match) << c.pattern << " ~ " << c.url;
}

TEST(UrlScope, DenyPatternsWinAndOddValuesAreIgnored) {
  // Of the four allow entries, only the first is an object with a string "url". The bare string,
  // the "href" object and the numeric url must be skipped; the http refusal below shows the "href"
  // entry grants nothing.
  UrlScope scope{
      {{{"url", "https://*"}}, nlohmann::json("https://*"), nlohmann::json{{"href", "http://*"}}, {{"url", 5}}},
      {{{"url", "https://blocked.example.com/*"}}}};
  EXPECT_TRUE(url_in_scope(scope, "https://example.com/"));
  EXPECT_FALSE(url_in_scope(scope, "https://blocked.example.com/x"));
  EXPECT_FALSE(url_in_scope(scope, "http://example.com/"));
  // An empty scope, with nothing allowed, admits no URL.
  EXPECT_FALSE(url_in_scope(UrlScope{}, "https://example.com/"));
  // The refusal text is a fixed prefix followed by the URL exactly as given.
  EXPECT_EQ(url_scope_refusal("http://x/"), "URL not allowed by the scope: http://x/");
}

}  // namespace
}  // namespace qb
