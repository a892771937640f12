#pragma once
// One shell service as the command bridge sees it: commands of the form
// "plugin:KEY|command" reach the service registered under KEY.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/command.h"
#include "base/url.h"

namespace qb {

class ShellService {
 public:
  virtual ~ShellService() = default;
  virtual std::string_view key() const = 0;
  // scope: the URL scope the grant carries for this command, or null.
  virtual void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
                      Responder responder) = 0;
};

// The answer for a granted command that this host does not provide.
std::string not_supported_text(std::string_view key, std::string_view command);

// A service with no commands of its own: every command answers "not supported here".
class CommandlessService : public ShellService {
 public:
  explicit CommandlessService(std::string key) : key_(std::move(key)) {}
  std::string_view key() const override { return key_; }
  void handle(const std::string& command, const nlohmann::json&, const UrlScope*, Responder responder) override {
    responder.reject(not_supported_text(key_, command));
  }

 private:
  std::string key_;
};

// The window label argument must name the one window "main".
bool check_window_label(const nlohmann::json& args, const Responder& responder);

}  // namespace qb
