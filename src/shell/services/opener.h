#pragma once
// Opens links in the user's browser, held to the command's URL scope.
#include <functional>
#include <string>
#include <vector>

#include "shell/services/shell_service.h"

namespace qb {

class OpenerService : public ShellService {
 public:
  // launch: starts the system opener with an exact argument list; false with
  // the reason in error when it cannot.
  using Launcher = std::function<bool(const std::vector<std::string>& argv, std::string& error)>;
  explicit OpenerService(Launcher launch) : launch_(std::move(launch)) {}

  std::string_view key() const override { return "opener"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  Launcher launch_;
};

}  // namespace qb
