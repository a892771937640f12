#pragma once
// The system's save-file dialog, shown without blocking the event loop.
#include <functional>
#include <string>
#include <vector>

namespace qb::platform {

struct SaveDialogRequest {
  std::string suggested_name;
  std::string filter_name;              // one file-type filter
  std::vector<std::string> extensions;  // without the dot
  void* parent = nullptr;               // MainWindow::native_handle: the dialog stays in front of it
};

struct SaveDialogResult {
  enum class Outcome { chosen, cancelled, not_a_path } outcome = Outcome::cancelled;
  std::string path;  // when chosen
};

// Main thread. `done` runs on the main thread once the dialog has closed.
void show_save_dialog(const SaveDialogRequest& request, std::function<void(SaveDialogResult)> done);

}  // namespace qb::platform
