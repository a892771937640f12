#pragma once
// The page's one question about the tray: is the icon "main" there to bring
// a hidden window back (built, and shown by a tray host now)?
#include <functional>

#include "shell/services/shell_service.h"

namespace qb {

class TrayService : public ShellService {
 public:
  explicit TrayService(std::function<bool()> has_icon) : has_icon_(std::move(has_icon)) {}

  std::string_view key() const override { return "tray"; }
  // get_by_id {id}: the id when that icon is there, else null.
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  std::function<bool()> has_icon_;
};

}  // namespace qb
