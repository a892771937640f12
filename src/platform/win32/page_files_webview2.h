#pragma once
// The page's own scheme on Windows: WebView2 asks for each request, and the
// answer comes from the embedded files.
#include <windows.h>

#include "WebView2.h"

#include <functional>
#include <optional>
#include <string>

#include "platform/main_window.h"

namespace qb::win32 {

// The text of a string WebView2 hands over, which is then freed.
std::string take_text(LPWSTR text);

// Answers one request under `origin` from `serve_file`; what it cannot find is a 404.
void serve_page_file(ICoreWebView2Environment* environment, const std::string& origin,
                     const std::function<std::optional<platform::ServedFile>(const std::string& path)>& serve_file,
                     ICoreWebView2WebResourceRequestedEventArgs* args);

}  // namespace qb::win32
