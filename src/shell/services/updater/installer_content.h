#pragma once
// What a verified download holds: an installer by its first bytes (NSIS "MZ",
// an MSI compound file), or a ZIP archive holding exactly one of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/services/updater/installer_command.h"

namespace qb {

enum class ContentKind { nsis, msi, zip, other };
ContentKind classify_content(std::string_view bytes);

struct PreparedInstaller {
  InstallerKind kind;
  std::string bytes;
};

struct ZipLimits {
  std::size_t max_entries = 64;
  std::uint64_t max_unpacked_bytes = 512u << 20;
};

// The installer to start for verified bytes: the bytes themselves, or the one
// installer entry of a ZIP (its name ends in ".exe" or ".msi"; its own path
// is never used). An error text for anything else ("unsupported installer").
std::variant<PreparedInstaller, std::string> prepare_installer(std::string bytes, const ZipLimits& limits = {});

// Writes the installer under its fixed name into `folder` (a fresh private
// folder of the caller's) and sets path; an error text when that fails.
std::optional<std::string> write_installer(const std::string& folder, const PreparedInstaller& installer,
                                           std::string& path);

}  // namespace qb
