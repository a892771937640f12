/*
 * Assembles the ApplicationContext in one pass, in this order: configuration, package info,
 * permission catalogue, command scopes from the deployment settings, resolved capabilities, and
 * then the authority that takes ownership of manifests and capabilities. A std::runtime_error from
 * any step propagates, and no context is returned.
 */
#include "shell/definition/application_context.h"

#include "shell/definition/capabilities.h"
#include "shell/definition/permission_manifests.h"

namespace qb {

ApplicationContext build_application_context(EmbeddedAssets assets) {
  AppConfig config = build_app_config();
  EmbeddedAssets owned_assets = std::move(assets);
  PackageInfo package_info = build_package_info(config);
  PermissionManifests manifests = build_permission_manifests();
  std::map<std::uint32_t, UrlScope> scopes = build_command_scopes(deployment_settings());
  ResolvedCapabilities capabilities = build_resolved_capabilities(manifests, std::move(scopes));
  RuntimeAuthority authority(std::move(manifests), std::move(capabilities));
  return ApplicationContext{std::move(config), std::move(package_info), default_window_icon(), std::move(authority),
                            std::move(owned_assets)};
}

}  // namespace qb
