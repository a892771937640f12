/*
 * Resolves the main window's fixed list of grants against the permission catalogue, giving allow
 * and deny tables keyed by "plugin:KEY|command". It also builds the URL scopes those commands
 * carry. Every table entry applies only to local pages in the window labelled "main". Scope ids
 * tie the two parts together: build_resolved_capabilities numbers HTTP commands from 1 and gives
 * the opener grant's commands id 6, matching the map that build_command_scopes fills.
 */
#include "shell/definition/capabilities.h"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace qb {

namespace {

// One permission the main window is granted: "KEY:default" for a default set,
// "KEY:ENTRY" for a single entry (KEY may itself hold a colon). A scoped grant
// gives each command it allows its own copy of the scope.
struct Grant {
  const char* permission;
  bool http_scope = false;
  bool opener_scope = false;
};

const Grant kMainWindowGrants[] = {
    {"core:default"},
    {"core:window:allow-close"},
    {"core:window:allow-hide"},
    {"core:window:allow-show"},
    {"core:window:allow-set-focus"},
    {"core:window:allow-set-title"},
    {"autostart:default"},
    {"deep-link:default"},
    {"http:default", /*http_scope=*/true},
    {"notification:default"},
    {"updater:default"},
    {"window-state:default"},
    {"opener:allow-open-url", false, /*opener_scope=*/true},
    {"process:allow-restart"},
};

nlohmann::json url_pattern(std::string pattern) { return nlohmann::json{{"url", std::move(pattern)}}; }

// The patterns name the API host and the sub-domains of the backend service domain, both over
// https.
UrlScope http_scope(const DeploymentSettings& settings) {
  return UrlScope{{url_pattern("https://" + settings.api_host + "/*"),
                   url_pattern("https://*." + settings.backend_service_domain + "/*")},
                  {}};
}

UrlScope opener_scope(const DeploymentSettings& settings) {
  return UrlScope{
      {url_pattern("https://" + settings.login_site_host + "/*"), url_pattern("https://*"), url_pattern("http://*")},
      {}};
}

ResolvedCommand main_window_command(std::optional<std::uint32_t> scope_id) {
  ResolvedCommand command;
  command.context = ExecutionContext::local;
  command.window_patterns = {"main"};
  command.scope_id = scope_id;
  return command;
}

}  // namespace

std::map<std::uint32_t, UrlScope> build_command_scopes(const DeploymentSettings& settings) {
  std::map<std::uint32_t, UrlScope> scopes;
  // Each HTTP command gets its own copy of the same scope, under ids 1 to 5.
  for (std::uint32_t id = 1; id <= 5; ++id) scopes.emplace(id, http_scope(settings));
  scopes.emplace(6, opener_scope(settings));
  return scopes;
}

ResolvedCapabilities build_resolved_capabilities(const PermissionManifests& manifests,
                                                 std::map<std::uint32_t, UrlScope> scopes) {
  ResolvedCapabilities resolved;
  // Counts up once for each allowed HTTP command, in catalogue order. An id above 5 finds no
  // scope, and check then refuses that grant.
  std::uint32_t next_http_scope = 1;
  const std::uint32_t opener_scope_id = 6;

  for (const Grant& grant : kMainWindowGrants) {
    std::string_view permission = grant.permission;
    // Splitting at the last colon lets the key hold colons: "core:window:allow-close" gives key
    // "core:window" and entry "allow-close".
    std::size_t colon = permission.rfind(':');
    std::string key(permission.substr(0, colon));
    std::string id(permission.substr(colon + 1));
    auto manifest = manifests.find(key);
    // An unknown key or entry throws, which ends the building of the application context.
    if (manifest == manifests.end()) throw std::runtime_error("unknown permission key " + key);

    std::vector<ExpandedPermission> entries;
    if (id == "default") {
      entries = expand_permission_set(manifests, key, manifest->second.default_set);
    } else {
      auto entry = manifest->second.permissions.find(id);
      if (entry == manifest->second.permissions.end())
        throw std::runtime_error("unknown permission " + std::string(permission));
      entries.push_back({key, &entry->second});
    }

    for (const ExpandedPermission& expanded : entries) {
      // The manifest key goes through command_key_for_manifest, so the command prefix need not
      // equal the permission key.
      const std::string prefix = "plugin:" + command_key_for_manifest(expanded.key) + "|";
      for (const std::string& command : expanded.entry->commands_allow) {
        std::optional<std::uint32_t> scope_id;
        if (grant.http_scope) scope_id = next_http_scope++;
        if (grant.opener_scope) scope_id = opener_scope_id;
        resolved.allowed_commands[prefix + command].push_back(main_window_command(scope_id));
      }
      // Deny entries carry no scope and apply to the same local pages of the main window.
      for (const std::string& command : expanded.entry->commands_deny)
        resolved.denied_commands[prefix + command].push_back(main_window_command(std::nullopt));
    }
  }
  resolved.command_scopes = std::move(scopes);
  return resolved;
}

}  // namespace qb
