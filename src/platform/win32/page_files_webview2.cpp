/*
 * Answers WebView2's resource requests for the page's own origin from a file-serving callback, and
 * turns WebView2's CoTaskMem strings into UTF-8. The request URI loses its origin prefix and any
 * query or fragment, and the rest goes to the callback. Found bytes become an in-memory stream in
 * a 200 response with the file's content type; anything else is a text/plain 404.
 */
#include "platform/win32/page_files_webview2.h"

#include <objidl.h>
#include <shlwapi.h>

#include "platform/win32/text_win32.h"

namespace qb::win32 {

std::string take_text(LPWSTR text) {
  std::string out = text ? narrow(text) : std::string();
  if (text) CoTaskMemFree(text);
  return out;
}

void serve_page_file(ICoreWebView2Environment* environment, const std::string& origin,
                     const std::function<std::optional<platform::ServedFile>(const std::string& path)>& serve_file,
                     ICoreWebView2WebResourceRequestedEventArgs* args) {
  ICoreWebView2WebResourceRequest* request = nullptr;
  if (FAILED(args->get_Request(&request)) || !request) return;
  LPWSTR raw_uri = nullptr;
  request->get_Uri(&raw_uri);
  request->Release();
  std::string uri = take_text(raw_uri);
  std::string path = uri.rfind(origin, 0) == 0 ? uri.substr(origin.size()) : std::string();
  std::size_t cut = path.find_first_of("?#");
  if (cut != std::string::npos) path.resize(cut);
  std::optional<platform::ServedFile> file;
  if (!path.empty() && serve_file) file = serve_file(path);
  IStream* stream = nullptr;
  if (file) {
    stream =
        SHCreateMemStream(reinterpret_cast<const BYTE*>(file->bytes.data()), static_cast<UINT>(file->bytes.size()));
  }
  std::wstring headers = file ? L"Content-Type: " + widen(file->content_type) : L"Content-Type: text/plain";
  ICoreWebView2WebResourceResponse* response = nullptr;
  HRESULT hr = environment->CreateWebResourceResponse(stream, file ? 200 : 404, file ? L"OK" : L"Not Found",
                                                      headers.c_str(), &response);
  // The response holds its own reference to the stream, so the local one can be dropped here.
  if (stream) stream->Release();
  if (SUCCEEDED(hr) && response) {
    args->put_Response(response);
    response->Release();
  }
}

}  // namespace qb::win32
