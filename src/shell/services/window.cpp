/*
 * Answers the page's commands on its main window. After the label check, it fetches the window
 * through the injected getter. Each command then maps to one call on that window and resolves with
 * null or a boolean, except close, which runs the injected close callback instead.
 */
#include "shell/services/window.h"

namespace qb {

void WindowService::handle(const std::string& command, const nlohmann::json& args, const UrlScope*,
                           Responder responder) {
  if (!check_window_label(args, responder)) return;
  // The getter is asked on every command, so while it returns null every command is rejected,
  // known or not.
  platform::MainWindow* window = window_();
  if (!window) {
    responder.reject("window not found");
    return;
  }
  if (command == "set_title") {
    ArgReader reader(args, command);
    const std::string* value = reader.text("value");
    // When reading "value" fails, the reader's own failure is the answer and the title is left
    // alone.
    if (!reader.ok()) return responder.answer(reader.failure());
    window->set_title(*value);
    responder.resolve(nullptr);
  } else if (command == "hide") {
    window->hide();
    responder.resolve(nullptr);
  } else if (command == "show") {
    window->show();
    responder.resolve(nullptr);
  } else if (command == "set_focus") {
    window->focus();
    responder.resolve(nullptr);
  } else if (command == "is_focused") {
    responder.resolve(window->is_focused());
  } else if (command == "is_visible") {
    responder.resolve(window->is_visible());
  } else if (command == "close") {
    // Close goes the way the close button goes rather than acting on the window directly.
    close_requested_();
    responder.resolve(nullptr);
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

}  // namespace qb
