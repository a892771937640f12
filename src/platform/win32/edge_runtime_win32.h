// Finding the WebView2 runtime through the SDK's loader, which the program
// carries beside itself as WebView2Loader.dll.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "WebView2.h"

#include <functional>
#include <string>

namespace qb::win32 {

// What a start-up failure names when the runtime is missing.
inline constexpr const char* kMissingRuntimeText =
    "the Microsoft Edge WebView2 Runtime is not installed (it shows the program's window)";

// The loader and the installed runtime's version; error says what is missing.
struct WebView2Runtime {
  HMODULE loader = nullptr;
  std::wstring version;
  std::string error;  // empty when both are there
};
WebView2Runtime find_webview2_runtime();

// Starts creating the environment for the page scheme (registered as secure,
// with an authority, allowed for its own origin) and the data folder; `done`
// runs on this thread once it is made or has failed.
HRESULT create_webview2_environment(const WebView2Runtime& runtime, const std::wstring& data_dir,
                                    const std::wstring& scheme,
                                    std::function<void(HRESULT, ICoreWebView2Environment*)> done);

}  // namespace qb::win32
