// What moves a web view's page from one top-level document to the next, and
// how the page comes back when one of its processes fails, for a window whose
// page channel tags each request with its document (WebView2 on Windows).
#pragma once

#include <memory>
#include <string>

#include "base/page_channel.h"
#include "base/page_recovery.h"

namespace qb {

// How one of the page's processes failed.
enum class PageProcessEnd {
  engine_exited,          // the engine's own process: the whole web view is gone with it
  renderer_exited,        // the process that rendered the document
  renderer_unresponsive,  // that process hangs; its document is still there
};

// What the window does then.
enum class PageRestart { none, reload, remake };

class PageLife {
 public:
  // The documents that requests are tagged with, for reply_to_document.
  std::shared_ptr<const PageDocuments> documents() const { return documents_; }

  // A new top-level document begins loading, before its scripts run.
  void document_loading() { documents_->next_document(); }

  // One of the page's processes failed. A document that died with its process
  // gets no answer any more, whether or not the page comes back; `line` gets
  // the one line for standard error.
  PageRestart process_failed(PageProcessEnd end, PageRecovery::Clock::time_point now, std::string& line);

 private:
  std::shared_ptr<PageDocuments> documents_ = std::make_shared<PageDocuments>();  // main thread only
  PageRecovery recovery_;
};

}  // namespace qb
