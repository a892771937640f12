// The command permission checker: which "plugin:KEY|command" identifiers the
// page may call from which window, and the URL scopes those commands carry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url.h"
#include "shell/definition/permission_manifests.h"

namespace qb {

enum class ExecutionContext { local, remote };

struct ResolvedCommand {
  ExecutionContext context = ExecutionContext::local;
  std::string remote_url_pattern;  // only for a remote context
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<std::uint32_t> scope_id;
};

struct ResolvedCapabilities {
  // Keyed by command identifier, byte order.
  std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
  std::map<std::string, std::vector<ResolvedCommand>> denied_commands;
  std::map<std::uint32_t, UrlScope> command_scopes;
  std::vector<UrlScope> global_scopes;
};

struct AuthorityDecision {
  bool allowed = false;
  const UrlScope* scope = nullptr;  // owned by the authority; null when none
  std::string error;                // the refusal text when not allowed
  explicit operator bool() const { return allowed; }
};

class RuntimeAuthority {
 public:
  RuntimeAuthority(PermissionManifests manifests, ResolvedCapabilities capabilities);

  // is_local_page: the calling page is one of the embedded files.
  AuthorityDecision check(std::string_view command_id, std::string_view window_label, bool is_local_page,
                          std::string_view webview_label = {}) const;

  const PermissionManifests& manifests() const { return manifests_; }
  const ResolvedCapabilities& capabilities() const { return capabilities_; }

 private:
  PermissionManifests manifests_;
  ResolvedCapabilities capabilities_;
};

}  // namespace qb
