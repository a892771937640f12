/*
 * Manages the per-user XDG autostart entry that starts the program with the session. XdgAutostart
 * checks, writes and removes the file at autostart_entry_path, and enable builds its text with
 * autostart_entry_text, which quotes the program through desktop_exec_argument and
 * escape_string_value. A write goes to a pid-suffixed partial file that is then renamed over the
 * entry. Failures come back as text, and a missing entry counts as disabled rather than as an
 * error.
 */
#include "platform/posix/autostart_xdg.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/utf8_path.h"
#include "platform/autostart.h"
#include "platform/paths.h"

namespace qb::platform {
namespace {

namespace fs = std::filesystem;

// Characters that make an Exec argument need quotes.
constexpr std::string_view exec_reserved = " \t\n\"'\\><~|&;$*?#()`";

// The string-value escapes of a desktop entry: applied last, undone first by readers.
std::string escape_string_value(const std::string& text) {
  std::string out;
  // Only backslash, newline, tab and carriage return change; every other byte, non-ASCII UTF-8
  // included, passes through, so a\tb comes out as a\\tb.
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Keeps the three strings given at construction; each call recomputes the entry path, so
// XDG_CONFIG_HOME is read again every time.
class XdgAutostart : public SessionAutostart {
 public:
  XdgAutostart(std::string identifier, std::string name, std::string program)
      : identifier_(std::move(identifier)), name_(std::move(name)), program_(std::move(program)) {}

  std::variant<bool, std::string> is_enabled() override {
    std::error_code error;
    // An absent entry yields false with no_such_file_or_directory, treated as disabled; a folder
    // at that path also counts as disabled.
    bool present = fs::is_regular_file(utf8_path(autostart_entry_path(identifier_)), error);
    if (error && error != std::errc::no_such_file_or_directory) return "autostart entry: " + error.message();
    return present;
  }

  std::optional<std::string> enable() override {
    // current_executable answers an empty string when /proc/self/exe cannot be read; that and any
    // relative path are refused before anything is written.
    if (program_.empty() || program_[0] != '/') return std::string("autostart: the program's path is unknown");
    fs::path path = utf8_path(autostart_entry_path(identifier_));
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return "autostart folder " + path.parent_path().string() + ": " + error.message();
    // Written beside the entry and renamed over it, so a session never reads half an entry.
    fs::path partial = path;
    // For example foo.desktop is written first as foo.desktop.partial-1234, so two processes
    // enabling at once use different files.
    partial += utf8_path(".partial-" + std::to_string(getpid()));
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << autostart_entry_text(name_, program_);
      // close flushes, so checking the stream afterwards catches a failed flush as well as a
      // failed open or write.
      out.close();
      if (!out) {
        fs::remove(partial, error);
        return "autostart entry " + path.string() + ": cannot write";
      }
    }
    fs::rename(partial, path, error);
    if (error) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      return "autostart entry " + path.string() + ": " + error.message();
    }
    return std::nullopt;
  }

  std::optional<std::string> disable() override {
    std::error_code error;
    // Removing an entry that is already gone counts as success, so disable can be repeated.
    fs::remove(utf8_path(autostart_entry_path(identifier_)), error);
    if (error && error != std::errc::no_such_file_or_directory) return "autostart entry: " + error.message();
    return std::nullopt;
  }

 private:
  std::string identifier_, name_, program_;
};

}  // namespace

// Example: /opt/My App/run holds a space, so it becomes "/opt/My App/run"; a backslash inside is
// first escaped for Exec and then doubled again as a string value, because readers undo string
// escapes before Exec quoting.
std::string desktop_exec_argument(const std::string& argument) {
  std::string quoted;
  // An empty argument is quoted too, so it stays one argument instead of vanishing.
  if (argument.empty() || argument.find_first_of(exec_reserved) != std::string::npos) {
    quoted = "\"";
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }
  // A literal "%" would start a field code.
  std::string codes;
  for (char c : quoted) {
    codes += c;
    if (c == '%') codes += '%';
  }
  return escape_string_value(codes);
}

// Name gets only the string-value escapes, while Exec also gets Exec quoting; the program is the
// sole Exec argument.
std::string autostart_entry_text(const std::string& name, const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         escape_string_value(name) +
         "\n"
         "Exec=" +
         desktop_exec_argument(program) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string autostart_entry_path(const std::string& identifier) {
  return user_config_home() + "/autostart/" + identifier + ".desktop";
}

std::string current_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::unique_ptr<SessionAutostart> make_session_autostart(const std::string& identifier, const std::string& name,
                                                         const std::string& program) {
  return std::make_unique<XdgAutostart>(identifier, name, program);
}

}  // namespace qb::platform
