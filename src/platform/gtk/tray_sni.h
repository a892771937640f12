#pragma once
// The tray icon as an org.kde.StatusNotifierItem on the session bus, with its
// menu as com.canonical.dbusmenu, registered with the StatusNotifierWatcher.
#include <memory>
#include <string>

#include "platform/tray_icon.h"

namespace qb::platform {

// nullptr with `error` set when the session bus has no watcher or the
// registration fails.
std::unique_ptr<TrayIcon> create_status_notifier_item(const TrayIconLook& look, TrayHandlers handlers,
                                                      std::string& error);

// The XEmbed icon (the system tray protocol of X11) for desktops without a
// watcher; nullptr with `error` set when no XEmbed tray is running.
std::unique_ptr<TrayIcon> create_xembed_icon(const TrayIconLook& look, TrayHandlers handlers, std::string& error);

}  // namespace qb::platform
