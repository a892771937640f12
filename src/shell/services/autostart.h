#pragma once
// Start with the session for the page: is_enabled, enable, disable.
#include <memory>

#include "platform/autostart.h"
#include "shell/services/shell_service.h"

namespace qb {

class AutostartService : public ShellService {
 public:
  explicit AutostartService(std::unique_ptr<platform::SessionAutostart> entry) : entry_(std::move(entry)) {}

  std::string_view key() const override { return "autostart"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  std::unique_ptr<platform::SessionAutostart> entry_;
};

}  // namespace qb
