#include "lib/native_host.h"

namespace qb {

void show_main_window(NativeHost& host) {
  MainWindow* window = host.main_window();
  if (window == nullptr) return;
  // Each request is tried even when the one before failed.
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace qb
