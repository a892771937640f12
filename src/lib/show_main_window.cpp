#include "lib/native_host.h"

namespace qb {

void show_main_window(NativeHost& host, const platform::LaunchActivation& launch) {
  platform::MainWindow* window = host.main_window();
  if (window == nullptr) return;
  window->unminimize();
  window->show();
  window->focus_with(launch);
}

}  // namespace qb
