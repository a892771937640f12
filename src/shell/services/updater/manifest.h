#pragma once
// The update manifest that the update host serves, and the decision it gives:
// nothing newer, or the one download for this platform.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/definition/app_config.h"

namespace qb {

struct UpdateDownload {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

struct AvailableUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  UpdateDownload download;
};

// Either nothing newer (no update, no error), an update, or an error text.
struct UpdateDecision {
  std::optional<AvailableUpdate> update;
  std::optional<std::string> error;
};

// The platform names looked up in `platforms`, in order: os-arch-kind (when
// the installer kind is known), then os-arch.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::optional<std::string_view> installer_kind);

// This build's operating system and architecture, as platform names spell them.
#if defined(_WIN32)
inline constexpr std::string_view build_os = "windows";
#else
inline constexpr std::string_view build_os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view build_arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view build_arch = "aarch64";
#else
inline constexpr std::string_view build_arch = "unknown";
#endif

// Parses the whole manifest first; a version that is not newer than current
// gives nothing; only then is the platform entry chosen (the first key whose
// entry has both `url` and `signature`), or the top-level pair when there is
// no `platforms`.
UpdateDecision decide_update(std::string_view manifest_json, const SemanticVersion& current,
                             const std::vector<std::string>& keys);

}  // namespace qb
