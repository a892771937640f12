#pragma once
// The page's requests on Windows: WebView2 web messages in, answers posted back
// only to the document that asked.
#include <windows.h>

#include "WebView2.h"

#include <cstdint>
#include <memory>
#include <string>

#include "base/page_channel.h"
#include "platform/main_window.h"

namespace qb::win32 {

// One request: the page that sent it, its number and its message. False when
// the web message is not a request. The web view's copy of the text (it may
// carry the session token) is wiped either way, and so is `message` on false.
bool read_page_request(ICoreWebView2WebMessageReceivedEventArgs* args, std::string& source, std::uint64_t& id,
                       std::string& message);

// The reply to request `id` of the current document, callable from any thread.
// It is posted on the main thread only while that document is still current;
// otherwise it is dropped, its text wiped.
platform::CommandReply reply_to_document(ICoreWebView2* webview, std::shared_ptr<const PageDocuments> documents,
                                         std::uint64_t id);

}  // namespace qb::win32
