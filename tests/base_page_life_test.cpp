// What moves the page's documents on, and how the page comes back after one
// of its processes fails: the decisions the Windows window makes on its
// engine's events.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/page_life.h"

namespace qb {
namespace {

using std::chrono::seconds;

// Whether an answer owed from before an event still reaches the page after it,
// through the same reply as the window's.
bool answer_reaches_page(PageLife& life, const std::function<void()>& event) {
  bool posted = false;
  std::vector<std::function<void()>> main_thread;
  PageReply reply = reply_to_document(
      life.documents(), 7, [&main_thread](std::function<void()> task) { main_thread.push_back(std::move(task)); },
      [&posted](const WipedText16&) { posted = true; });
  event();
  reply(true, R"("token")");
  for (auto& task : main_thread) task();
  return posted;
}

TEST(PageLife, ANewDocumentOrADeadProcessEndsTheAnswersOwedToTheOldOne) {
  const PageRecovery::Clock::time_point start{seconds(1000)};
  struct Step {
    std::optional<PageProcessEnd> failed;  // none: a new top-level document begins loading
    seconds at;
    bool answer_reaches_page;
    PageRestart restart;
    const char* line;
  } steps[] = {
      {std::nullopt, seconds(0), false, PageRestart::none, ""},
      // A page that hangs is still there until it is reloaded, which loads a new document.
      {PageProcessEnd::renderer_unresponsive, seconds(1), true, PageRestart::reload,
       "[window] the web process stopped responding; reloading the page"},
      {std::nullopt, seconds(2), false, PageRestart::none, ""},
      // Not reloaded so soon again, but the document is gone with its process all the same.
      {PageProcessEnd::renderer_exited, seconds(5), false, PageRestart::none,
       "[window] the web process crashed again; not reloading the page"},
      {PageProcessEnd::renderer_unresponsive, seconds(10), true, PageRestart::none,
       "[window] the web process stopped responding again; not reloading the page"},
      // The engine's own process takes the whole web view with it: the page is made anew.
      {PageProcessEnd::engine_exited, seconds(31), false, PageRestart::remake,
       "[window] the web process crashed; reloading the page"},
      {PageProcessEnd::renderer_exited, seconds(70), false, PageRestart::reload,
       "[window] the web process crashed; reloading the page"},
      {PageProcessEnd::engine_exited, seconds(80), false, PageRestart::none,
       "[window] the web process crashed again; not reloading the page"},
  };
  PageLife life;
  for (const Step& step : steps) {
    PageRestart restart = PageRestart::none;
    std::string line;
    const bool reached = answer_reaches_page(life, [&] {
      if (step.failed)
        restart = life.process_failed(*step.failed, start + step.at, line);
      else
        life.document_loading();
    });
    EXPECT_EQ(reached, step.answer_reaches_page) << step.at.count();
    EXPECT_EQ(restart, step.restart) << step.at.count();
    EXPECT_EQ(line, step.line) << step.at.count();
  }
}

}  // namespace
}  // namespace qb
