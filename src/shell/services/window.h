#pragma once
// The page's commands on its own window "main".
#include <functional>

#include "platform/main_window.h"
#include "shell/services/shell_service.h"

namespace qb {

class WindowService : public ShellService {
 public:
  // window: the main window, or null before it exists. close_requested: what
  // a close from the page means (the same as the close button).
  WindowService(std::function<platform::MainWindow*()> window, std::function<void()> close_requested)
      : window_(std::move(window)), close_requested_(std::move(close_requested)) {}

  std::string_view key() const override { return "window"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  std::function<platform::MainWindow*()> window_;
  std::function<void()> close_requested_;
};

}  // namespace qb
