/*
 * A hang keeps its document, so only a crash or an exit starts a new one; after an engine exit the
 * web view is remade, otherwise reloaded.
 */
#include "base/page_life.h"

namespace qb {

PageRestart PageLife::process_failed(PageProcessEnd end, PageRecovery::Clock::time_point now, std::string& line) {
  const bool hangs = end == PageProcessEnd::renderer_unresponsive;
  if (!hangs) documents_->next_document();
  if (!recovery_.should_reload(now, hangs ? "stopped responding" : "crashed", line)) return PageRestart::none;
  return end == PageProcessEnd::engine_exited ? PageRestart::remake : PageRestart::reload;
}

}  // namespace qb
