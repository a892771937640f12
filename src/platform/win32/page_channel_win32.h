// The page's command channel over WebView2's web messages: the same
// promise-returning postMessage that the page's internals expect, with
// numbered requests and their answers (read and made in base/page_channel.h).
#pragma once

#include <string>

namespace qb::win32 {

// Runs before the internals script in every top-level document.
const std::string& page_channel_script();

}  // namespace qb::win32
