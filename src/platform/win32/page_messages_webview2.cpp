/*
 * Reads one WebView2 web message as a numbered page request. The message's JSON is measured with
 * wcslen and handed to read_page_channel_request as UTF-16 without a copy, then wiped over its
 * whole length and freed. When get_WebMessageAsJson fails there is nothing to parse, so the result
 * is false.
 */
#include "platform/win32/page_messages_webview2.h"

#include <cwchar>

#include "base/page_channel.h"
#include "base/wiped_string.h"
#include "platform/win32/page_files_webview2.h"

namespace qb::win32 {

bool read_page_request(ICoreWebView2WebMessageReceivedEventArgs* args, std::string& source, std::uint64_t& id,
                       std::string& message) {
  LPWSTR raw_source = nullptr;
  LPWSTR raw_json = nullptr;
  args->get_Source(&raw_source);
  if (FAILED(args->get_WebMessageAsJson(&raw_json))) raw_json = nullptr;
  source = take_text(raw_source);
  bool read = false;
  if (raw_json) {
    const std::size_t units = std::wcslen(raw_json);
    read = read_page_channel_request({reinterpret_cast<const char16_t*>(raw_json), units}, id, message);
    wipe_bytes(raw_json, units * sizeof(wchar_t));
    CoTaskMemFree(raw_json);
  }
  if (!read) wipe_bytes(message.data(), message.capacity());
  return read;
}

}  // namespace qb::win32
