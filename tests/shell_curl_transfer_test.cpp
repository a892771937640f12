// The rules every libcurl transfer shares: which answers are followed, how a
// followed request changes, and the TLS options. Also built as a Wine suite.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/services/curl_transfer.h"

namespace qb {
namespace {

TEST(CurlTransfer, OnlyTheFiveRedirectionStatusesAreFollowed) {
  struct Case {
    long status;
    bool followed;
  };
  const Case cases[] = {{200, false}, {204, false}, {300, false}, {301, true}, {302, true}, {303, true},
                        {304, false}, {305, false}, {306, false}, {307, true}, {308, true}, {309, false},
                        {399, false}, {400, false}, {404, false}, {500, false}};
  for (const Case& c : cases) EXPECT_EQ(is_redirection(c.status), c.followed) << c.status;
}

TEST(CurlTransfer, AFollowedRequestTurnsIntoAGetAsBrowsersDo) {
  struct Case {
    long status;
    const char* method;
    bool get;
  };
  const Case cases[] = {
      {301, "POST", true},  {302, "POST", true},  {303, "POST", true},    {303, "PUT", true},
      {303, "GET", true},   {303, "HEAD", false}, {301, "PUT", false},    {302, "GET", false},
      {307, "POST", false}, {308, "POST", false}, {308, "DELETE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(redirection_turns_into_get(c.status, c.method), c.get) << c.status << c.method;
}

// Revocation is still checked where it can be, only not to the point of failing offline.
TEST(CurlTransfer, TlsRevocationIsBestEffortAndNeverSwitchedOff) {
  EXPECT_TRUE(transfer_tls_options() & CURLSSLOPT_REVOKE_BEST_EFFORT);
  EXPECT_FALSE(transfer_tls_options() & CURLSSLOPT_NO_REVOKE);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  ASSERT_TRUE(easy);
  EXPECT_EQ(curl_easy_setopt(easy.get(), CURLOPT_SSL_OPTIONS, transfer_tls_options()), CURLE_OK);
#ifdef _WIN32
  // The option is Schannel's, and Schannel is what the Windows program's libcurl speaks.
  EXPECT_NE(std::string(curl_version_info(CURLVERSION_NOW)->ssl_version).find("Schannel"), std::string::npos);
#endif
}

}  // namespace
}  // namespace qb
