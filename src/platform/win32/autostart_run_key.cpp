// Start with the session on Windows: the current user's Run value named
// after the product title, holding the executable's path in quotes.
#include "platform/autostart.h"
#include "platform/win32/run_key_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {
namespace {

class RunKeyAutostart : public SessionAutostart {
 public:
  RunKeyAutostart(std::wstring name, std::wstring program) : name_(std::move(name)), program_(std::move(program)) {}
  std::variant<bool, std::string> is_enabled() override {
    std::string error;
    auto value = win32::run_value_read(name_, error);
    if (!error.empty()) return error;
    return value.has_value();
  }
  std::optional<std::string> enable() override {
    return win32::run_value_write(name_, win32::quoted_command(program_));
  }
  std::optional<std::string> disable() override { return win32::run_value_remove(name_); }

 private:
  std::wstring name_;
  std::wstring program_;
};

}  // namespace

std::unique_ptr<SessionAutostart> make_session_autostart(const std::string&, const std::string& name,
                                                         const std::string& program) {
  return std::make_unique<RunKeyAutostart>(win32::widen(name), win32::widen(program));
}

std::string current_executable() { return win32::narrow(win32::current_executable_path()); }

}  // namespace qb::platform
