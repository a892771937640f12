#pragma once
// Starting the program with the user's desktop session.
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace qb::platform {

class SessionAutostart {
 public:
  virtual ~SessionAutostart() = default;
  // true / false, or an error text when the state cannot be read.
  virtual std::variant<bool, std::string> is_enabled() = 0;
  // Each answers an error text on failure, nullopt on success.
  virtual std::optional<std::string> enable() = 0;
  virtual std::optional<std::string> disable() = 0;
};

// The entry of this user's session for the program `identifier`, shown as
// `name`, that starts `program` (an absolute path) without arguments.
std::unique_ptr<SessionAutostart> make_session_autostart(const std::string& identifier, const std::string& name,
                                                         const std::string& program);

// The path of the running program's executable; empty when it cannot be told.
std::string current_executable();

}  // namespace qb::platform
