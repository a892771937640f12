// The tray icon on Linux: a StatusNotifierItem where a watcher runs (what
// current panels speak), else an XEmbed icon where an X11 tray runs.
#include <gio/gio.h>

#include "platform/gtk/tray_sni.h"

namespace qb::platform {
namespace {

// A panel that starts after the program (late in the session's start, or
// started by hand) brings the StatusNotifierWatcher.
class WatcherNameWatch : public TrayHostWatch {
 public:
  explicit WatcherNameWatch(std::function<void()> started) : started_(std::move(started)) {
    id_ = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
                           &WatcherNameWatch::on_appeared, nullptr, this, nullptr);
  }
  ~WatcherNameWatch() override { g_bus_unwatch_name(id_); }

 private:
  static void on_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
    static_cast<WatcherNameWatch*>(data)->started_();
  }

  std::function<void()> started_;
  guint id_ = 0;
};

}  // namespace

std::unique_ptr<TrayHostWatch> watch_for_tray_host(std::function<void()> started) {
  return std::make_unique<WatcherNameWatch>(std::move(started));
}

std::unique_ptr<TrayIcon> create_tray(const TrayIconLook& look, TrayHandlers handlers, std::string& error) {
  std::string sni_error;
  if (auto item = create_status_notifier_item(look, handlers, sni_error)) return item;
  std::string xembed_error;
  if (auto icon = create_xembed_icon(look, std::move(handlers), xembed_error)) return icon;
  error = sni_error + "; " + xembed_error;
  return nullptr;
}

}  // namespace qb::platform
