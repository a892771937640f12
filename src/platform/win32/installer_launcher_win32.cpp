// Starting a verified installer on Windows: written under its fixed name into
// a fresh folder of its own under the temporary folder, then started with the
// shell's "open" verb and the shared command line (no start argument).
#include <windows.h>
#include <objbase.h>

#include "platform/installer_launcher.h"
#include "platform/paths.h"
#include "platform/win32/installer_start_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {

std::optional<std::string> launch_installer(const PreparedInstaller& installer, InstallMode mode) {
  // A folder name nobody can have prepared: created here, refused if it exists.
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return std::string("no folder name for the installer");
  wchar_t text[64];
  StringFromGUID2(guid, text, 64);
  std::string folder = user_runtime_dir() + "\\sorvanehold-update-" + win32::narrow(text);
  if (!CreateDirectoryW(win32::widen(folder).c_str(), nullptr)) {
    return "the installer folder could not be made: " + win32::system_error_text(GetLastError());
  }
  std::string path;
  if (auto error = write_installer(folder, installer, path)) return error;
  auto command = installer_command(installer.kind, win32::system_folder(), path, mode);
  if (!command) return std::string("the installer's path cannot be put on a command line");
  win32::StartedInstaller started;
  return win32::start_installer(*command, false, started);
}

}  // namespace qb::platform
