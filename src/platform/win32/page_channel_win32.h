// The page's command channel over WebView2's web messages: the same
// promise-returning postMessage that the page's internals expect, with
// numbered requests and their answers.
#pragma once

#include <cstdint>
#include <string>

namespace qb::win32 {

// Runs before the internals script in every top-level document.
const std::string& page_channel_script();

// The answer to request `id` as the web message that settles its promise.
std::string page_channel_answer(std::uint64_t id, bool ok, const std::string& json_or_error);

}  // namespace qb::win32
