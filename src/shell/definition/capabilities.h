// The grant of the main window: the command identifiers its local pages may
// call, and the URL scopes of the HTTP client and the opener.
#pragma once

#include <cstdint>
#include <map>

#include "shell/definition/authority.h"
#include "shell/definition/app_config.h"
#include "shell/definition/permission_manifests.h"

namespace qb {

// Scope ids 1 to 5: the five HTTP commands; 6: open_url.
std::map<std::uint32_t, UrlScope> build_command_scopes(const DeploymentSettings& settings);

// Resolves the main window's capability against the catalogue.
ResolvedCapabilities build_resolved_capabilities(const PermissionManifests& manifests,
                                                 std::map<std::uint32_t, UrlScope> scopes);

}  // namespace qb
