// What the window's web view may load and what a request for a new window does.
#include <gtest/gtest.h>

#include <string>

#include "base/web_view_policy.h"

namespace qb {
namespace {

// Each URL is compared with the origin it was given, so a page counts only when its scheme, host
// and port all equal that origin. The false rows show what does not count: a longer host, an added
// port, user info before an '@', another scheme, and the special about, data, javascript and file
// forms.
TEST(WebViewPolicy, OnlyTheProgramsOwnOriginLoadsInTheWindow) {
  const std::string origin = "qb://localhost";
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"qb://localhost/index.html", true},
      {"qb://localhost/index.html?x=1#top", true},
      {"qb://localhost", true},
      {"qb://localhost/", true},
      {"qb://localhost.example/index.html", false},
      {"qb://localhost:8080/index.html", false},
      {"qb://localhost@evil.example/", false},
      {"qb://other/index.html", false},
      {"qbx://localhost/index.html", false},
      {"https://localhost/index.html", false},
      {"https://example.com/", false},
      {"http://127.0.0.1:8080/elsewhere", false},
      {"about:blank", false},
      {"data:text/html,<p>hi</p>", false},
      {"javascript:alert(1)", false},
      {"file:///C:/Windows/win.ini", false},
      {"", false},
  };
  // The URL is streamed after a failure so that the row that broke is named in the output.
  for (const Case& c : cases) EXPECT_EQ(navigation_allowed(c.url, origin), c.allowed) << c.url;
  EXPECT_FALSE(navigation_allowed("qb://localhost/index.html", "")) << "no origin, no page";
}

// The second field says whether the user asked for the window. Only http and https links that the
// user asked for give open_in_browser; every other pair in the table gives refuse.
TEST(WebViewPolicy, ANewWindowNeverOpensOnlyTheUsersWebLinksGoToTheBrowser) {
  struct Case {
    const char* url;
    bool by_user;
    NewWindowAction action;
  } cases[] = {
      {"https://example.com/a?b=c", true, NewWindowAction::open_in_browser},
      {"http://example.com/", true, NewWindowAction::open_in_browser},
      {"https://example.com/", false, NewWindowAction::refuse},  // a script's own popup
      {"qb://localhost/index.html", true, NewWindowAction::refuse},
      {"mailto:someone@example.com", true, NewWindowAction::refuse},
      {"tel:+821012345678", true, NewWindowAction::refuse},
      {"file:///C:/Windows/win.ini", true, NewWindowAction::refuse},
      {"javascript:alert(1)", true, NewWindowAction::refuse},
      {"about:blank", true, NewWindowAction::refuse},
      {"ftp://example.com/", true, NewWindowAction::refuse},
      {"", true, NewWindowAction::refuse},
  };
  // Both URL and flag are printed, because the same URL can expect different actions depending on
  // who asked.
  for (const Case& c : cases) EXPECT_EQ(new_window_action(c.url, c.by_user), c.action) << c.url << " " << c.by_user;
}

}  // namespace
}  // namespace qb
