#pragma once
// Opens links in the user's browser, held to the command's URL scope.
#include <functional>
#include <string>

#include "shell/services/shell_service.h"

namespace qb {

class OpenerService : public ShellService {
 public:
  // open: shows the address in the user's browser; false with the reason in
  // error when it cannot.
  using Opener = std::function<bool(const std::string& url, std::string& error)>;
  explicit OpenerService(Opener open) : open_(std::move(open)) {}

  std::string_view key() const override { return "opener"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  Opener open_;
};

}  // namespace qb
