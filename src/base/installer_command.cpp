/*
 * Builds the program path and command line that start a downloaded installer, and writes its bytes
 * under a fixed file name. installer_command chooses between the NSIS and MSI builders. Both
 * refuse unusable paths and pass their argument lists through quote_windows_argument, so each
 * piece reaches the started program as a single argument.
 */
#include "base/installer_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/utf8_path.h"

namespace qb {
namespace {

bool usable_path(const std::string& path) {
  // The explicit length of 4 keeps the NUL in the set; a plain literal would end at it.
  return !path.empty() && path.find_first_of(std::string_view("\0\r\n\"", 4)) == std::string::npos;
}

}  // namespace

std::optional<InstallMode> parse_install_mode(std::string_view text) {
  if (text == "passive") return InstallMode::passive;
  if (text == "basicUi") return InstallMode::basic_ui;
  if (text == "quiet") return InstallMode::quiet;
  return std::nullopt;
}

std::string quote_windows_argument(std::string_view argument) {
  // An empty argument is still quoted, as two quotes, so it is not lost between spaces.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand as they are.
    if (c == '"') {
      // Example: a, one backslash, a quote becomes a, three backslashes, a quote; the pending
      // backslash is doubled and one more escapes the quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // The closing quote must not be escaped by trailing backslashes.
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

std::string join_windows_arguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line.push_back(' ');
    line += quote_windows_argument(argument);
  }
  return line;
}

std::string installer_file_name(InstallerKind kind) {
  return kind == InstallerKind::msi ? "update-installer.msi" : "update-installer.exe";
}

std::optional<InstallerCommand> nsis_installer_command(const std::string& installer_path, InstallMode mode) {
  if (!usable_path(installer_path)) return std::nullopt;
  std::vector<std::string> arguments;
  switch (mode) {
    // Quiet gives /S /R /UPDATE; basic_ui passes only /UPDATE.
    case InstallMode::passive: arguments = {"/P", "/R"}; break;
    case InstallMode::quiet: arguments = {"/S", "/R"}; break;
    case InstallMode::basic_ui: break;
  }
  arguments.emplace_back("/UPDATE");
  return InstallerCommand{installer_path, join_windows_arguments(arguments)};
}

std::optional<InstallerCommand> msi_installer_command(const std::string& system_dir, const std::string& package_path,
                                                      InstallMode mode) {
  if (!usable_path(system_dir) || !usable_path(package_path)) return std::nullopt;
  // Trailing separators are stripped while a one-character folder is kept, so exactly one
  // backslash comes before msiexec.exe.
  std::string folder = system_dir;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  std::vector<std::string> arguments = {"/i", package_path};
  switch (mode) {
    case InstallMode::passive: arguments.emplace_back("/passive"); break;
    case InstallMode::quiet: arguments.emplace_back("/quiet"); break;
    case InstallMode::basic_ui: arguments.emplace_back("/qb+"); break;
  }
  arguments.emplace_back("/promptrestart");
  arguments.emplace_back("AUTOLAUNCHAPP=True");
  // Quiet mode with a package at C:\a b\x.msi gives: /i "C:\a b\x.msi" /quiet /promptrestart
  // AUTOLAUNCHAPP=True.
  return InstallerCommand{folder + "\\msiexec.exe", join_windows_arguments(arguments)};
}

std::optional<InstallerCommand> installer_command(InstallerKind kind, const std::string& system_dir,
                                                  const std::string& installer_path, InstallMode mode) {
  return kind == InstallerKind::msi ? msi_installer_command(system_dir, installer_path, mode)
                                    : nsis_installer_command(installer_path, mode);
}

std::optional<std::string> write_installer(const std::string& folder, const PreparedInstaller& installer,
                                           std::string& path) {
  // path is set before the file is opened, so it names the attempted file even when an error comes
  // back.
  path = folder + "/" + installer_file_name(installer.kind);
  std::ofstream file(utf8_path(path), std::ios::binary | std::ios::trunc);
  if (!file) return std::string("cannot write the installer: ") + std::strerror(errno);
  file.write(installer.bytes.data(), static_cast<std::streamsize>(installer.bytes.size()));
  file.close();
  // Checking again after close also catches write failures that only surface when the buffer is
  // flushed.
  if (!file) return std::string("cannot write the installer: ") + std::strerror(errno);
  return std::nullopt;
}

}  // namespace qb
