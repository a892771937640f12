// The page's numbered requests and their answers over a web view's string
// messages, as UTF-16 JSON text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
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

// A page behind the real replies: the tasks they hand to the main thread run
// when the test says, and what they post is what the page got.
struct Page {
  std::shared_ptr<PageDocuments> documents = std::make_shared<PageDocuments>();
  std::vector<std::function<void()>> main_thread;
  std::vector<nlohmann::json> got;

  PageReply ask(std::uint64_t id) {
    return reply_to_document(
        documents, id, [this](std::function<void()> task) { main_thread.push_back(std::move(task)); },
        [this](const WipedText16& answer) { got.push_back(as_json(answer)); });
  }
  void run_main_thread() {
    std::vector<std::function<void()>> tasks = std::move(main_thread);
    main_thread.clear();
    for (auto& task : tasks) task();
  }
};

TEST(PageChannel, AnAnswerReachesOnlyTheDocumentThatAsked) {
  Page page;
  page.ask(1)(true, R"("first page")");
  page.run_main_thread();
  PageReply secret = page.ask(2);
  PageReply transfer = page.ask(3);
  PageReply on_its_way = page.ask(4);
  // Answered on a worker while its document was current, but the document goes
  // before the main thread posts it.
  on_its_way(true, R"("token on its way")");
  page.documents->next_document();  // the process ends and the page reloads
  PageReply again = page.ask(2);
  secret(true, R"("token of the page before")");
  again(false, "Command x not found");
  page.run_main_thread();
  page.documents->next_document();  // and once more, with an answer still owed from two pages back
  transfer(true, R"("late body")");
  PageReply third = page.ask(2);
  third(true, R"("token")");
  page.run_main_thread();
  EXPECT_EQ(nlohmann::json(page.got), nlohmann::json::parse(R"([
    {"id": 1, "ok": true, "value": "first page"},
    {"id": 2, "ok": false, "error": "Command x not found"},
    {"id": 2, "ok": true, "value": "token"}
  ])"));
  EXPECT_TRUE(page.main_thread.empty());
}

}  // namespace
}  // namespace qb
