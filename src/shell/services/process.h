#pragma once
// The shell's "process" service: `restart` ends this process and starts the
// program again with no arguments.
#include <functional>
#include <string>

#include "shell/services/shell_service.h"

namespace qb {

class ProcessService : public ShellService {
 public:
  struct Hooks {
    std::function<void()> exit_hook;  // saves what the program keeps (window state)
    // Later starts, the new process among them, wait while set instead of
    // handing off to this process.
    std::function<void(bool leaving)> instance_leaving;
    std::function<bool(std::string& error)> start_again;
    std::function<void(int code)> exit;
  };
  explicit ProcessService(Hooks hooks) : hooks_(std::move(hooks)) {}

  std::string_view key() const override { return "process"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  Hooks hooks_;
};

}  // namespace qb
