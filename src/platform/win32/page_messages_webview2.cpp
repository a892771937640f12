#include "platform/win32/page_messages_webview2.h"

#include <cwchar>

#include "base/wiped_string.h"
#include "platform/main_loop.h"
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

platform::CommandReply reply_to_document(ICoreWebView2* webview, std::shared_ptr<const PageDocuments> documents,
                                         std::uint64_t id) {
  webview->AddRef();
  // The next document numbers its requests afresh, so only the one that asked
  // may get the answer.
  const PageDocuments::Document document = documents->current();
  return [webview, documents = std::move(documents), document, id](bool ok, std::string json_or_error) {
    auto answer = std::make_shared<WipedText16>(page_channel_answer(id, ok, json_or_error));
    wipe_bytes(json_or_error.data(), json_or_error.size());
    platform::post_to_main([webview, documents, document, answer] {
      if (documents->is_current(document))
        webview->PostWebMessageAsJson(reinterpret_cast<const wchar_t*>(answer->c_str()));
      webview->Release();
    });
  };
}

}  // namespace qb::win32
