#pragma once
// A verified installer and how it is started: which program, with which command
// line. Pure and shared by every host, so the lines are built and tested once;
// the Windows host hands them to the shell's "open" verb unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

enum class InstallerKind { nsis, msi };

// The configured windows/installMode.
enum class InstallMode { passive, basic_ui, quiet };
std::optional<InstallMode> parse_install_mode(std::string_view text);

// A verified installer, ready to be written out and started.
struct PreparedInstaller {
  InstallerKind kind;
  std::string bytes;
};

struct InstallerCommand {
  std::string program;     // absolute path of the file to start
  std::string parameters;  // one Windows command line (CommandLineToArgvW quoting)
};

// One argument quoted so that CommandLineToArgvW and the C runtime read it
// back unchanged (spaces, quotes and trailing backslashes included).
std::string quote_windows_argument(std::string_view argument);
std::string join_windows_arguments(const std::vector<std::string>& arguments);

// The installer file written into its private folder: a fixed name of ours,
// never a name taken from the download or an archive entry.
std::string installer_file_name(InstallerKind kind);

// Writes the installer under its fixed name into `folder` (a fresh private
// folder of the caller's) and sets path; an error text when that fails.
std::optional<std::string> write_installer(const std::string& folder, const PreparedInstaller& installer,
                                           std::string& path);

// NSIS: the installer itself with the mode's switches and /UPDATE. No start
// argument of the running program is ever passed on (a sign-in ticket must
// not reach a command line). Nullopt for an empty path or one holding a NUL,
// a line break or a quote.
std::optional<InstallerCommand> nsis_installer_command(const std::string& installer_path, InstallMode mode);

// MSI: msiexec.exe from the system folder (GetSystemDirectoryW), never from
// the environment or PATH, with /i, the package and the mode's switches.
std::optional<InstallerCommand> msi_installer_command(const std::string& system_dir, const std::string& package_path,
                                                      InstallMode mode);

std::optional<InstallerCommand> installer_command(InstallerKind kind, const std::string& system_dir,
                                                  const std::string& installer_path, InstallMode mode);

}  // namespace qb
