#pragma once
// The page's requests on Windows: WebView2 web messages read as numbered
// requests (their answers go back through reply_to_document).
#include <windows.h>

#include "WebView2.h"

#include <cstdint>
#include <string>

namespace qb::win32 {

// One request: the page that sent it, its number and its message. False when
// the web message is not a request. The web view's copy of the text (it may
// carry the session token) is wiped either way, and so is `message` on false.
bool read_page_request(ICoreWebView2WebMessageReceivedEventArgs* args, std::string& source, std::uint64_t& id,
                       std::string& message);

}  // namespace qb::win32
