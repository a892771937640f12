/*
 * Keeps the tray pointer that notifications use; whoever sets it keeps ownership.
 */
#include "platform/win32/notification_tray_win32.h"

namespace qb::win32 {
namespace {
Win32Tray* current = nullptr;
}  // namespace

Win32Tray* notification_tray() { return current; }
void set_notification_tray(Win32Tray* tray) { current = tray; }

}  // namespace qb::win32
