#include <gtest/gtest.h>

#include <random>

#include "base/url.h"
#include "lib_fake_host.h"
#include "shell/services/deep_link.h"
#include "shell/single_instance/second_start.h"

namespace qb {
namespace {

using testing::FakeHost;

const std::vector<std::string> kSchemes = {"sorvanehold"};

struct ArgvCase {
  std::vector<std::string> argv;
  std::optional<std::string> link;
};

TEST(LinkFromArguments, TakesOnlyOneLinkOfTheConfiguredScheme) {
  const std::string exe = "/usr/bin/sorvanehold";
  const ArgvCase cases[] = {
      {{exe, "sorvanehold://login?ticket=abc"}, "sorvanehold://login?ticket=abc"},
      {{exe, "SorvaneHold://login?ticket=abc"}, "sorvanehold://login?ticket=abc"},
      {{exe, "SORVANEHOLD://LOGIN?ticket=ABC"}, "sorvanehold://LOGIN?ticket=ABC"},
      {{}, std::nullopt},
      {{exe}, std::nullopt},
      {{exe, "sorvanehold://login?ticket=abc", "--extra"}, std::nullopt},
      {{exe, "https://example.com/"}, std::nullopt},
      {{exe, "sorvanehold-dev://login"}, std::nullopt},
      {{exe, "sorvanehold"}, std::nullopt},
      {{exe, "--minimized"}, std::nullopt},
      {{exe, "sorvanehold://lo gin"}, std::nullopt},
  };
  for (const ArgvCase& c : cases) {
    EXPECT_EQ(link_from_arguments(c.argv, kSchemes), c.link) << (c.argv.size() > 1 ? c.argv[1] : "(no argument)");
  }
  EXPECT_EQ(link_from_arguments({exe, "sorvanehold://x"}, {"https", "SorvaneHold"}), "sorvanehold://x");
  EXPECT_EQ(link_from_arguments({exe, "sorvanehold://x"}, {}), std::nullopt);
}

TEST(NonSpecialUrl, SerialisesAsTheUrlStandardDoes) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"  sorvanehold://login?ticket=abc \n", "sorvanehold://login?ticket=abc"},
      {"sorvane\thold://log\nin", "sorvanehold://login"},
      {"sorvanehold://login?ticket=a b\"<>", "sorvanehold://login?ticket=a%20b%22%3C%3E"},
      {"sorvanehold://login?t=1#frag ment`", "sorvanehold://login?t=1#frag%20ment%60"},
      {"sorvanehold://login/a/./b/../c", "sorvanehold://login/a/c"},
      {"sorvanehold://login/%2e%2E/x/%2e", "sorvanehold://login/x/"},
      {"sorvanehold://login/", "sorvanehold://login/"},
      {"sorvanehold://login/a b{}", "sorvanehold://login/a%20b%7B%7D"},
      {"sorvanehold://로그인/경로", "sorvanehold://%EB%A1%9C%EA%B7%B8%EC%9D%B8/%EA%B2%BD%EB%A1%9C"},
      {"sorvanehold://user:pa:ss@host:0080/", "sorvanehold://user:pa%3Ass@host:80/"},
      {"sorvanehold://a@b@host", "sorvanehold://a%40b@host"},
      {"sorvanehold://host:", "sorvanehold://host"},
      {"sorvanehold://[0:0::1]:1/", "sorvanehold://[::1]:1/"},
      {"sorvanehold://[1:0:0:2:0:0:0:3]", "sorvanehold://[1:0:0:2::3]"},
      {"sorvanehold://[::ffff:192.168.0.1]", "sorvanehold://[::ffff:c0a8:1]"},
      {"sorvanehold:///path", "sorvanehold:///path"},
      {"sorvanehold:/a/../..//b", "sorvanehold:/.//b"},
      {"sorvanehold:login?ticket=1", "sorvanehold:login?ticket=1"},
      {"sorvanehold:a b ?q", "sorvanehold:a b%20?q"},
      // Malformed UTF-8: one replacement character per maximal bad run.
      {"sorvanehold://h/\xF0\x9F\x98x\xFF\xED\xA0\x80",
       "sorvanehold://h/%EF%BF%BDx%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"sorvanehold://host:65536", std::nullopt},
      {"sorvanehold://host:8x", std::nullopt},
      {"sorvanehold://:80", std::nullopt},
      {"sorvanehold://user@", std::nullopt},
      {"sorvanehold://ho^st", std::nullopt},
      {"sorvanehold://[1::2::3]", std::nullopt},
      {"sorvanehold://[::1", std::nullopt},
      {"1sorvanehold://x", std::nullopt},
      {"sorvane hold://x", std::nullopt},
      {"https://example.com", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(parse_non_special_url(input), expected) << input;
  }
}

// Parsing a serialisation again gives it back unchanged.
TEST(NonSpecialUrl, SerialisationIsStableForRandomInput) {
  const std::string alphabet = "sorvanehold:/?#@[]%.2eE: \t\x01\"<>`{}^|\\abc123가\xF0\x9F\x98\x80\xFF";
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string input = "sorvanehold:";
    int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) input += alphabet[random() % alphabet.size()];
    auto once = parse_non_special_url(input);
    if (!once) continue;
    EXPECT_EQ(parse_non_special_url(*once), once) << input;
  }
}

TEST(SingleInstanceCallback, EmitsTheLinkThenShowsTheWindow) {
  FakeHost host;
  single_instance_callback(host, {"exe", "SORVANEHOLD://login?ticket=t1"}, "/tmp");
  ASSERT_EQ(host.emitted.size(), 1u);
  EXPECT_EQ(host.emitted[0], (std::vector<std::string>{"sorvanehold://login?ticket=t1"}));
  EXPECT_EQ(host.window.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));

  // The same link again is handed over again.
  single_instance_callback(host, {"exe", "sorvanehold://login?ticket=t1"}, "/tmp");
  EXPECT_EQ(host.emitted.size(), 2u);
}

TEST(SingleInstanceCallback, ShowsTheWindowWithoutALink) {
  const std::vector<std::vector<std::string>> starts = {
      {"exe"}, {"exe", "sorvanehold://login", "more"}, {"exe", "https://example.com/"}};
  for (const auto& argv : starts) {
    FakeHost host;
    single_instance_callback(host, argv, "");
    EXPECT_TRUE(host.emitted.empty());
    EXPECT_EQ(host.window.calls.size(), 3u);
  }
}

// The later start's launch reaches the window's focus, with or without a link.
TEST(SingleInstanceCallback, FocusesWithTheLaterStartsLaunch) {
  const platform::LaunchActivation launch{"47c17de8f1a1", "launcher-1_TIME42"};
  const std::vector<std::vector<std::string>> starts = {{"exe"}, {"exe", "sorvanehold://login?ticket=t1"}};
  for (const auto& argv : starts) {
    FakeHost host;
    single_instance_callback(host, argv, "/tmp", launch);
    EXPECT_EQ(host.emitted.size(), argv.size() - 1);
    EXPECT_EQ(host.window.calls,
              (std::vector<std::string>{"unminimize", "show", "focus:47c17de8f1a1:launcher-1_TIME42"}));
  }
}

TEST(SingleInstanceCallback, NoLinkServiceAndNoWindowAreQuiet) {
  FakeHost host;
  host.schemes.reset();
  host.has_window = false;
  single_instance_callback(host, {"exe", "sorvanehold://login"}, "");
  EXPECT_TRUE(host.emitted.empty());
  EXPECT_TRUE(host.window.calls.empty());
}

TEST(ShowMainWindow, UnminimizesShowsAndFocusesInThatOrder) {
  FakeHost host;
  show_main_window(host);
  EXPECT_EQ(host.window.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

}  // namespace
}  // namespace qb
