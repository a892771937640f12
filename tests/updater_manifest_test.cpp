// Versions, dates and the manifest's decision.
#include <gtest/gtest.h>

#include "shell/services/updater/manifest.h"
#include "shell/services/updater/rfc3339.h"
#include "shell/services/updater/semver.h"

namespace qb {
namespace {

// Parses a version text that the test expects to be valid. A parse failure is reported naming the
// text, and a default SemanticVersion is returned so the comparisons go on and report their own
// failures.
SemanticVersion v(const std::string& text) {
  auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemanticVersion{});
}

// The list must be strictly ascending with no two entries equal, because every pair of positions
// is checked against its order in the list.
TEST(SemVer, PrecedenceWithPreReleases) {
  // Ascending, as the Semantic Versioning 2.0 text orders them.
  std::vector<std::string> ascending = {"0.3.9",
                                        "0.3.18-alpha",
                                        "0.3.18-alpha.1",
                                        "0.3.18-alpha.beta",
                                        "0.3.18-beta",
                                        "0.3.18-beta.2",
                                        "0.3.18-beta.11",
                                        "0.3.18-rc.1",
                                        "0.3.18",
                                        "0.3.19-0",
                                        "0.3.19",
                                        "0.4.0",
                                        "1.0.0",
                                        "10.0.0",
                                        "18446744073709551615.0.0"};
  // Compares every ordered pair, each entry with itself included, so both the order and its
  // reverse are checked. For example, i=1 ("0.3.18-alpha") against j=8 ("0.3.18") must give a
  // negative result, and the swapped pair must not.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      int c = compare_versions(v(ascending[i]), v(ascending[j]));
      // Only the sign of compare_versions is checked. When i > j, both conditions are false, so
      // the result must be positive.
      EXPECT_EQ(c < 0, i < j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(c == 0, i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
  // Build metadata after "+" has no part in precedence. Two builds of one version compare equal,
  // and so does a pre-release with and without metadata.
  EXPECT_EQ(compare_versions(v("1.0.0+build.1"), v("1.0.0+build.2")), 0);
  EXPECT_EQ(compare_versions(v("1.0.0-rc.1+x"), v("1.0.0-rc.1")), 0);
  // Each of these texts must be refused: too few or too many parts, a leading zero in a number or
  // a numeric pre-release part, an empty identifier, a "v" prefix, a leading space, a non-ASCII
  // identifier, and a major number past the 64-bit maximum that the ascending list accepts.
  for (std::string bad : {"1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "v1.0.0", " 1.0.0", "1.0.0+",
                          "1.0.0-é", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(Rfc3339, DatesAndTimes) {
  // Accepted forms: lowercase t and z, a leap day, a fraction of six digits with a negative
  // offset, and second 60.
  for (std::string good : {"2026-12-16T09:05:00Z", "2026-12-16t09:05:00z", "2024-02-29T23:59:59+09:00",
                           "2026-01-01T00:00:00.123456-05:30", "2016-12-31T23:59:60Z"})
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  // Each of these texts must be refused: a date alone, a space instead of T, missing seconds,
  // month 13, Feb 29 in 2025, April 31, hour 24, minute 60, no offset, an offset without a colon,
  // a dot with no digits, a trailing space, a word, and offset hour 24.
  for (std::string bad : {"", "2026-12-16", "2026-12-16 09:05:00Z", "2026-12-16T09:05Z", "2026-13-01T00:00:00Z",
                          "2025-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-12-16T24:00:00Z",
                          "2026-12-16T09:60:00Z", "2026-12-16T09:05:00", "2026-12-16T09:05:00+0900",
                          "2026-12-16T09:05:00.Z", "2026-12-16T09:05:00Z ", "yesterday", "2026-12-16T09:05:00+24:00"})
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}

TEST(UpdateManifest, DecisionInOrder) {
  // Keys run from most to least specific, os-arch-kind then os-arch. Without an installer kind,
  // only the os-arch key is produced.
  const auto keys = platform_keys("windows", "x86_64", "nsis");
  ASSERT_EQ(keys, (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_keys("linux", "x86_64", std::nullopt), std::vector<std::string>{"linux-x86_64"});
  // Expects this test to be built for Linux.
  EXPECT_EQ(build_os, "linux");
  const SemanticVersion current = v("0.3.18");
  // A complete entry with url and signature, shared by several manifests. Its url names the
  // outcome whenever that entry is chosen.
  const std::string entry = R"({"url":"https://u/setup.exe","signature":"c2ln"})";

  struct Case {
    const char* what;
    std::string manifest;
    std::string outcome;  // "none", "error: …" prefix, or the chosen url
  };
  // The order of the keys decides, not the order of the JSON members: the first case lists the
  // plain entry first, yet the nsis entry wins. Validation comes before the version test, so a bad
  // pub_date is an error even for an older version. A missing platform is an error only when the
  // version is newer. 0.3.18-rc.1 gives "none" because it precedes 0.3.18.
  std::vector<Case> cases = {
      {"newer, kind entry first",
       R"({"version":"0.4.0","platforms":{"windows-x86_64":{"url":"https://u/plain","signature":"s"},"windows-x86_64-nsis":)" +
           entry + "}}",
       "https://u/setup.exe"},
      {"an entry without signature is passed over",
       R"({"version":"0.4.0","platforms":{"windows-x86_64-nsis":{"url":"https://u/x"},"windows-x86_64":{"url":"https://u/plain","signature":"s"}}})",
       "https://u/plain"},
      {"top-level pair", R"({"version":"0.3.19","url":"https://u/top","signature":"s"})", "https://u/top"},
      {"equal version", R"({"version":"0.3.18","platforms":{}})", "none"},
      {"older version", R"({"version":"0.3.2","platforms":{"windows-x86_64":)" + entry + "}}", "none"},
      {"pre-release of the same", R"({"version":"0.3.18-rc.1","platforms":{}})", "none"},
      {"not newer needs no platform", R"({"version":"0.1.0","platforms":{"macos":{}}})", "none"},
      {"newer without our platform", R"({"version":"0.4.0","platforms":{"darwin-aarch64":)" + entry + "}}",
       "error: update manifest: no download for this platform"},
      {"version not semantic", R"({"version":"latest","platforms":{}})", "error: update manifest: `version` is not"},
      {"version missing", R"({"platforms":{}})", "error: update manifest: `version` is missing"},
      {"bad date, even when not newer", R"({"version":"0.1.0","pub_date":"16.12.2026","platforms":{}})",
       "error: update manifest: `pub_date`"},
      {"good date",
       R"({"version":"0.4.0","pub_date":"2026-12-16T09:05:00Z","notes":"고침","platforms":{"windows-x86_64":)" + entry +
           "}}",
       "https://u/setup.exe"},
      {"notes not a text", R"({"version":"0.4.0","notes":5,"platforms":{}})", "error: update manifest: `notes`"},
      {"no platforms and no pair", R"({"version":"0.4.0","url":"https://u/x"})", "error: update manifest: `url` and"},
      {"platforms not an object", R"({"version":"0.4.0","platforms":[1]})", "error: update manifest: `platforms`"},
      {"not JSON", "<html>", "error: update manifest: not valid JSON"},
      {"not an object", "[]", "error: update manifest: not a JSON object"},
  };
  for (const Case& c : cases) {
    UpdateDecision d = decide_update(c.manifest, current, keys);
    if (c.outcome == "none") {
      // "none" requires that neither an update nor an error is set.
      EXPECT_FALSE(d.update || d.error) << c.what;
    } else if (c.outcome.starts_with("error: ")) {
      ASSERT_TRUE(d.error) << c.what;
      EXPECT_FALSE(d.update) << c.what;
      // substr(7) drops the seven characters of "error: ". The rest only has to begin the actual
      // message, so each case lists just the start of its message.
      EXPECT_TRUE(d.error->starts_with(c.outcome.substr(7))) << c.what << ": " << *d.error;
    } else {
      // On failure, prints the error that decide_update gave instead of an update, if any.
      ASSERT_TRUE(d.update) << c.what << ": " << d.error.value_or("");
      EXPECT_EQ(d.update->download.url, c.outcome) << c.what;
    }
  }
  // cases[11] is the "good date" manifest, the twelfth entry counting from zero. It is decided
  // again to check the fields that the loop does not compare.
  UpdateDecision full = decide_update(cases[11].manifest, current, keys);
  EXPECT_EQ(full.update->version, "0.4.0");
  EXPECT_EQ(full.update->notes, "고침");
  EXPECT_EQ(full.update->pub_date, "2026-12-16T09:05:00Z");
  // The signature must be returned exactly as the manifest's text "c2ln".
  EXPECT_EQ(full.update->download.signature, "c2ln");
}

}  // namespace
}  // namespace qb
