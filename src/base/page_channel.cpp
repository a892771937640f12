/*
 * Carries page requests and answers across the UTF-16 web message boundary, keeping the text in
 * wiping buffers on the way. Incoming text is converted to UTF-8 and parsed, and
 * read_page_channel_request takes out the id and message. reply_to_document binds an id to the
 * document current at that moment. Its reply builds the answer with page_channel_answer and posts
 * it on the main thread only if that document is still current.
 */
#include "base/page_channel.h"

#include "base/utf8.h"
#include "base/wiped_string.h"

namespace qb {
namespace {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
WipedText to_utf8(std::u16string_view units) {
  WipedText out;
  // One UTF-16 unit never yields more than three UTF-8 bytes, and a pair of units yields four, so
  // this reserve is always enough.
  out.reserve(units.size() * 3);
  auto put = [&out](char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = replacement_character;
    }
    put(c);
  }
  return out;
}

}  // namespace

bool read_page_channel_request(std::u16string_view json, std::uint64_t& id, std::string& message) {
  const WipedText text = to_utf8(json);
  const WipedJson envelope = parse_wiped(text);
  if (!envelope.is_object()) return false;
  auto id_member = envelope.find("id");
  auto message_member = envelope.find("message");
  // id and message are written only after every check has passed, so on false both keep their
  // values.
  if (id_member == envelope.end() || !id_member->is_number_unsigned() || message_member == envelope.end()) return false;
  // Invalid UTF-8 is replaced while dumping rather than throwing.
  const WipedText dumped = message_member->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  id = id_member->get<std::uint64_t>();
  message.assign(dumped.data(), dumped.size());
  return true;
}

WipedText16 page_channel_answer(std::uint64_t id, bool ok, std::string_view json_or_error) {
  WipedJson answer = WipedJson::object();
  answer["id"] = id;
  answer["ok"] = ok;
  if (ok) {
    WipedJson value = parse_wiped(json_or_error);
    // A value text that does not parse is answered as null instead of failing the reply.
    answer["value"] = value.is_discarded() ? WipedJson(nullptr) : std::move(value);
  } else {
    answer["error"] = WipedText(json_or_error.data(), json_or_error.size());
  }
  const WipedText text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  WipedText16 out;
  out.reserve(utf16_length({text.data(), text.size()}));
  append_utf16(out, {text.data(), text.size()});
  return out;
}

PageReply reply_to_document(std::shared_ptr<const PageDocuments> documents, std::uint64_t id,
                            std::function<void(std::function<void()>)> on_main,
                            std::function<void(const WipedText16& answer)> post) {
  // The next document numbers its requests afresh, so only the one that asked
  // may get the answer.
  const PageDocuments::Document document = documents->current();
  return [documents = std::move(documents), document, id, on_main = std::move(on_main), post = std::move(post)](
             bool ok, std::string json_or_error) {
    // The answer is built on the calling thread and shared, so the closure handed to on_main
    // copies only a pointer.
    auto answer = std::make_shared<const WipedText16>(page_channel_answer(id, ok, json_or_error));
    wipe_bytes(json_or_error.data(), json_or_error.size());
    on_main([documents, document, answer, post] {
      if (documents->is_current(document)) post(*answer);
    });
  };
}

}  // namespace qb
