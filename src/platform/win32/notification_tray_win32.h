// The tray icon that desktop notifications come from (set by the tray's
// set-up step; main thread only).
#pragma once

#include "platform/win32/tray_win32.h"

namespace qb::win32 {

Win32Tray* notification_tray();
void set_notification_tray(Win32Tray* tray);

}  // namespace qb::win32
