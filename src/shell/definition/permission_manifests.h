// The catalogue of what the command bridge can allow or deny: per shell
// service, its permission entries and its default set.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb {

struct PermissionEntry {
  std::string identifier;  // kebab-case, same as its map key
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
};

struct PermissionSet {
  std::string identifier = "default";
  std::string description;
  // Entry identifiers of the same manifest, or "KEY:default" for another
  // manifest's default set.
  std::vector<std::string> members;
};

struct PermissionManifest {
  PermissionSet default_set;
  std::map<std::string, PermissionEntry> permissions;  // byte order
  std::map<std::string, PermissionSet> sets;           // none here
};

// Ordered by the bytes of the service key.
using PermissionManifests = std::map<std::string, PermissionManifest>;

PermissionManifests build_permission_manifests();

// A permission reached by expanding a set: the manifest key and the entry.
struct ExpandedPermission {
  std::string key;
  const PermissionEntry* entry;
};

// Expands a set member by member, following "KEY:default" into that key's
// default set. Members naming nothing are skipped.
std::vector<ExpandedPermission> expand_permission_set(const PermissionManifests& manifests, const std::string& key,
                                                      const PermissionSet& set);

// The key a command identifier uses for a manifest: "core:window" -> "window".
std::string command_key_for_manifest(const std::string& manifest_key);

}  // namespace qb
