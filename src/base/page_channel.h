// The page's numbered requests over a web view that passes string messages
// (WebView2 on Windows): {"id": n, "message": {cmd, args}} comes in as UTF-16
// JSON text, {"id": n, "ok": true, "value": ...} or {"id": n, "ok": false,
// "error": "..."} goes back. Either may carry the session token, so every buffer
// used on the way is wiped before it is released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/wiped_json.h"

namespace qb {

using WipedText16 = std::basic_string<char16_t, std::char_traits<char16_t>, WipingAllocator<char16_t>>;

// Reads one web message. On success `id` is the request's number and `message`
// (empty on entry) its {cmd, args} as JSON text, for the bridge, which wipes it.
// False, with `message` left empty, when the text is no request.
bool read_page_channel_request(std::u16string_view json, std::uint64_t& id, std::string& message);

// The web message that settles request `id`: ok=true carries a JSON text (an
// unreadable one becomes null), ok=false an error text.
WipedText16 page_channel_answer(std::uint64_t id, bool ok, std::string_view json_or_error);

// The page's top-level documents, one after another, as the channel serves
// them (on the main thread). Request numbers are only unique within one
// document, so a request is tagged with the document that sent it and its
// answer is posted only while that document is the current one: an answer
// owed to a document that is gone is dropped (its wiped text with it) rather
// than settling the next document's request of the same number.
class PageDocuments {
 public:
  using Document = std::uint64_t;

  // The document that a request coming in now belongs to.
  Document current() const { return current_; }
  // The current document is gone: a new one begins loading, or its process ended.
  void next_document() { ++current_; }
  // True while an answer to a request of `document` may still be posted.
  bool is_current(Document document) const { return document == current_; }

 private:
  Document current_ = 0;
};

// Settles one request: ok=true with a JSON text, ok=false with an error text.
using PageReply = std::function<void(bool ok, std::string json_or_error)>;

// The reply to request `id` of the document current now, callable from any
// thread: it makes the answer and wipes the text it is given, then `on_main`
// runs the rest on the main thread, where `post` gets the answer only while
// that document is still the current one; otherwise the answer is dropped.
PageReply reply_to_document(std::shared_ptr<const PageDocuments> documents, std::uint64_t id,
                            std::function<void(std::function<void()>)> on_main,
                            std::function<void(const WipedText16& answer)> post);

}  // namespace qb
