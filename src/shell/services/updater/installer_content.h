#pragma once
// What a verified download holds: an installer by its first bytes (NSIS "MZ",
// an MSI compound file), or a ZIP archive holding exactly one of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/installer_command.h"

namespace qb {

enum class ContentKind { nsis, msi, zip, other };
ContentKind classify_content(std::string_view bytes);

struct ZipLimits {
  std::size_t max_entries = 64;
  std::uint64_t max_unpacked_bytes = 512u << 20;
};

// The installer to start for verified bytes: the bytes themselves, or the one
// installer entry of a ZIP (its name ends in ".exe" or ".msi"; its own path
// is never used). An error text for anything else ("unsupported installer").
std::variant<PreparedInstaller, std::string> prepare_installer(std::string bytes, const ZipLimits& limits = {});

}  // namespace qb
