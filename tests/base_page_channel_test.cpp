// The page's numbered requests and their answers over a web view's string
// messages, as UTF-16 JSON text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/page_channel.h"
#include "base/utf8.h"

namespace qb {
namespace {

std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  append_utf16(out, utf8);
  return out;
}

nlohmann::json as_json(const WipedText16& text) {
  std::string utf8;
  for (char32_t c : std::u16string(text.begin(), text.end())) {
    EXPECT_FALSE(c >= 0xD800 && c <= 0xDFFF) << "no surrogates in these answers";
    append_utf8(utf8, c);
  }
  return nlohmann::json::parse(utf8, nullptr, false);
}

TEST(PageChannel, ReadsNumberedRequestsAndRefusesEverythingElse) {
  struct Case {
    std::u16string text;
    bool read;
    std::uint64_t id;
    const char* message;
  } cases[] = {
      {utf16(R"({"id":7,"message":{"cmd":"tray_set_tooltip","args":{"text":"하늘별 😀"}}})"), true, 7,
       R"({"args":{"text":"하늘별 😀"},"cmd":"tray_set_tooltip"})"},
      {utf16(R"({"id":18446744073709551615,"message":null})"), true, 18446744073709551615u, "null"},
      {u"{\"id\":1,\"message\":\"a\xD800z\"}", true, 1, "\"a\xEF\xBF\xBDz\""},  // a lone surrogate
      {utf16(R"({"id":-1,"message":{}})"), false, 0, ""},
      {utf16(R"({"id":1.5,"message":{}})"), false, 0, ""},
      {utf16(R"({"id":"1","message":{}})"), false, 0, ""},
      {utf16(R"({"message":{}})"), false, 0, ""},
      {utf16(R"({"id":1})"), false, 0, ""},
      {utf16(R"([1,{}])"), false, 0, ""},
      {utf16(R"({"id":1,"message":{})"), false, 0, ""},
      {u"", false, 0, ""},
  };
  for (const Case& c : cases) {
    std::uint64_t id = 0;
    std::string message;
    EXPECT_EQ(read_page_channel_request(c.text, id, message), c.read) << c.message;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(message, c.message);
  }
}

TEST(PageChannel, AnswersCarryTheValueOrTheErrorText) {
  EXPECT_EQ(as_json(page_channel_answer(3, true, R"({"token":"하늘별","n":[1,2]})")),
            nlohmann::json::parse(R"({"id":3,"ok":true,"value":{"token":"하늘별","n":[1,2]}})"));
  EXPECT_EQ(as_json(page_channel_answer(4, true, "not json")),
            nlohmann::json::parse(R"({"id":4,"ok":true,"value":null})"));
  EXPECT_EQ(as_json(page_channel_answer(5, false, "Command x not found \"quoted\"")),
            nlohmann::json::parse(R"({"id":5,"ok":false,"error":"Command x not found \"quoted\""})"));
  // A text that is no UTF-8 still makes a readable answer.
  EXPECT_EQ(as_json(page_channel_answer(6, false, "bad \xff")),
            nlohmann::json::parse(R"({"id":6,"ok":false,"error":"bad \ufffd"})"));
  // Characters beyond the first plane travel as surrogate pairs.
  WipedText16 astral = page_channel_answer(8, true, "\"😀\"");
  EXPECT_NE(std::u16string(astral.begin(), astral.end()).find(u"\xD83D\xDE00"), std::u16string::npos);
}

// The window's channel in small: a request is tagged with the document it came
// from, and its answer, made later, reaches the page only while that document
// is still the current one.
struct Channel {
  struct Asked {
    PageDocuments::Document document;
    std::uint64_t id;
  };
  PageDocuments documents;
  std::vector<nlohmann::json> page_got;

  Asked ask(std::uint64_t id, const char* cmd) {
    Asked asked{documents.current(), 0};
    std::string message;
    EXPECT_TRUE(read_page_channel_request(utf16(nlohmann::json{{"id", id}, {"message", {{"cmd", cmd}}}}.dump()),
                                          asked.id, message));
    return asked;
  }
  void answer(const Asked& asked, const std::string& value) {
    const WipedText16 text = page_channel_answer(asked.id, true, value);
    if (documents.is_current(asked.document)) page_got.push_back(as_json(text));
  }
};

TEST(PageChannel, AnAnswerReachesOnlyTheDocumentThatAsked) {
  Channel channel;
  const Channel::Asked early = channel.ask(1, "plugin:http|fetch");
  channel.answer(early, R"("first page")");
  const Channel::Asked secret = channel.ask(2, "secret_load");
  const Channel::Asked transfer = channel.ask(3, "plugin:http|fetch");
  channel.documents.next_document();  // the process ends and the page reloads
  const Channel::Asked again = channel.ask(2, "get_version");
  channel.answer(secret, R"("token of the page before")");
  channel.answer(again, R"("1.2.0")");
  channel.documents.next_document();  // and once more, with an answer still owed from two pages back
  channel.answer(transfer, R"("late body")");
  channel.answer(again, R"("late version")");
  const Channel::Asked third = channel.ask(2, "secret_load");
  channel.answer(third, R"("token")");
  EXPECT_EQ(nlohmann::json(channel.page_got), nlohmann::json::parse(R"([
    {"id": 1, "ok": true, "value": "first page"},
    {"id": 2, "ok": true, "value": "1.2.0"},
    {"id": 2, "ok": true, "value": "token"}
  ])"));
}

}  // namespace
}  // namespace qb
