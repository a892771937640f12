// The tray icon on Linux: a StatusNotifierItem where a watcher runs (what
// current panels speak), else an XEmbed icon where an X11 tray runs.
#include "platform/gtk/tray_sni.h"

namespace qb::platform {

std::unique_ptr<Tray> create_tray(const TrayIconLook& look, TrayHandlers handlers, std::string& error) {
  std::string sni_error;
  if (auto item = create_status_notifier_item(look, handlers, sni_error)) return item;
  std::string xembed_error;
  if (auto icon = create_xembed_icon(look, std::move(handlers), xembed_error)) return icon;
  error = sni_error + "; " + xembed_error;
  return nullptr;
}

}  // namespace qb::platform
