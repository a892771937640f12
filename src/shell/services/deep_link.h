#pragma once
// The link-scheme service: the links of the last accepted start or hand-off.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/services/shell_service.h"

namespace qb {

// The link of a start whose argument list is exactly the program path and one
// absolute URL of a configured scheme (compared in lower case; capitals in the
// link's scheme are accepted). Answers the URL as the WHATWG URL Standard
// serialises it (scheme in lower case), or nullopt when no link is taken. The
// program's own start and every later start follow this one rule.
std::optional<std::string> link_from_arguments(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes);

class DeepLinkService : public ShellService {
 public:
  explicit DeepLinkService(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  std::string_view key() const override { return "deep-link"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

  const std::vector<std::string>& schemes() const { return schemes_; }
  // Records the link of the program's own start, when its arguments hold one.
  void take_startup_link(const std::vector<std::string>& argv);
  // Replaces the current links; returns with the lock held by the caller's
  // guard so the emit happens under it.
  std::unique_lock<std::mutex> replace_current(std::vector<std::string> links);
  std::optional<std::vector<std::string>> current() const;

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace qb
