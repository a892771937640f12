/*
 * Builds the catalogue of permission manifests, one per shell service plus a "core" manifest, and
 * expands permission sets against it. Each service's commands become an "allow-" and a "deny-"
 * entry, named by the command with underscores turned into hyphens, and its default set lists
 * "allow-" identifiers in the order given for that service. The "core" manifest holds no entries;
 * its default set only names the "core:...:default" sets of other manifests. Expansion walks a set
 * member by member and follows those "KEY:default" references recursively, keeping a stack of open
 * keys so a cycle stops. The expanded results point into the map passed in, so that map must stay
 * alive and keep those entries while they are used.
 */
#include "shell/definition/permission_manifests.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace qb {

namespace {

// The shell services' commands, and their default sets as the commands whose
// allow entries they name, in stored order.
struct ServiceCommands {
  // Service key, which is also the manifest's map key and the prefix that command_key_for_manifest
  // strips for core services.
  const char* key;
  // Command names as the bridge receives them, in snake case; each one gets exactly one allow and
  // one deny entry.
  std::initializer_list<const char*> commands;
  // Which commands the default set allows, in the order their "allow-" identifiers are stored; an
  // empty list gives an empty default set.
  std::initializer_list<const char*> default_commands;
};

// clang-format off
const ServiceCommands kServices[] = {
    {"autostart", {"disable", "enable", "is_enabled"}, {"enable", "disable", "is_enabled"}},
    {"clipboard-manager",
     {"clear", "read_image", "read_text", "write_html", "write_image", "write_text"},
     {}},
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
      "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
      "set_app_theme", "set_dock_visibility", "shell_version", "supports_multiple_windows",
      "version"},
     {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
      "remove_listener", "supports_multiple_windows"}},
    {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
      "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
      "is_checked", "set_checked", "set_icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"}},
    {"core:resources", {"close"}, {"close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"},
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
      "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
      "webview_show", "webview_size"},
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"core:window",
     {"activity_name", "available_monitors", "center", "close", "create", "current_monitor",
      "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
      "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
      "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
      "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
      "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
      "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
      "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
      "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
      "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
      "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
      "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
      "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
      "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme",
      "title", "toggle_maximize", "unmaximize", "unminimize"},
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
      "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
      "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
      "internal_toggle_maximize"}},
    {"deep-link", {"get_current", "is_registered", "register", "unregister"}, {"get_current"}},
    {"dialog", {"message", "open", "save"}, {"message", "save", "open"}},
    {"http",
     {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"},
     {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"},
     {"is_permission_granted", "request_permission", "notify", "register_action_types",
      "register_listener", "cancel", "get_pending", "remove_active", "get_active",
      "check_permissions", "show", "batch", "list_channels", "delete_channel", "create_channel",
      "permission_state"}},
    {"opener", {"open_path", "open_url", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"}},
    {"process", {"exit", "restart"}, {"exit", "restart"}},
    {"updater",
     {"check", "download", "download_and_install", "install"},
     {"check", "download", "install", "download_and_install"}},
    {"window-state",
     {"filename", "restore_state", "save_window_state"},
     {"filename", "restore_state", "save_window_state"}},
};
// clang-format on

const char* const kCoreMembers[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
};

// Turns snake case into the kebab case of identifiers, e.g. "is_enabled" becomes "is-enabled";
// other characters are kept.
std::string kebab(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

// An entry that allows the given commands, denies nothing and has no scopes.
PermissionEntry allow_entry(std::string id, std::vector<std::string> commands) {
  return PermissionEntry{std::move(id), std::move(commands), {}, std::nullopt, std::nullopt};
}

// The mirror of allow_entry: the given commands are denied and nothing is allowed.
PermissionEntry deny_entry(std::string id, std::vector<std::string> commands) {
  return PermissionEntry{std::move(id), {}, std::move(commands), std::nullopt, std::nullopt};
}

// The key is copied out before the entry is moved into the map. std::map::emplace does not replace
// an existing key, so a second entry with the same identifier would be dropped and the first kept.
void insert(PermissionManifest& manifest, PermissionEntry entry) {
  std::string id = entry.identifier;
  manifest.permissions.emplace(std::move(id), std::move(entry));
}

}  // namespace

// The map sorts the manifests by key, so the order of kServices does not decide their order; it
// only decides the order of each default set.
PermissionManifests build_permission_manifests() {
  PermissionManifests manifests;

  // "core" gets only a default set that names the nine core services' defaults, so expanding it
  // pulls their entries in through expand_permission_set.
  PermissionManifest core;
  core.default_set.members.assign(std::begin(kCoreMembers), std::end(kCoreMembers));
  manifests.emplace("core", std::move(core));

  // Each service is turned into its own manifest and stored under its key.
  for (const ServiceCommands& service : kServices) {
    PermissionManifest manifest;
    // For example, autostart's default set becomes "allow-enable", "allow-disable",
    // "allow-is-enabled", in that order.
    for (const char* command : service.default_commands)
      manifest.default_set.members.push_back("allow-" + kebab(command));
    const std::string_view key = service.key;
    // The opener's default set also allows the URL scope entry added below, placed after its
    // command entries.
    if (key == "opener") manifest.default_set.members.emplace_back("allow-default-urls");

    // Both entries keep the command in snake case, e.g. "open_url" gives "allow-open-url" and
    // "deny-open-url", each naming {"open_url"}.
    for (const char* command : service.commands) {
      insert(manifest, allow_entry("allow-" + kebab(command), {command}));
      insert(manifest, deny_entry("deny-" + kebab(command), {command}));
    }
    // The dialog also answers to "allow-ask", "deny-ask", "allow-confirm" and "deny-confirm", all
    // of which name the message command.
    if (key == "dialog") {
      // Asking and confirming are both the message command.
      for (const char* alias : {"ask", "confirm"}) {
        insert(manifest, allow_entry(std::string("allow-") + alias, {"message"}));
        insert(manifest, deny_entry(std::string("deny-") + alias, {"message"}));
      }
    }
    // "allow-default-urls" names no command. It only carries a URL scope of four patterns: mailto,
    // tel, http and https.
    if (key == "opener") {
      PermissionEntry urls = allow_entry("allow-default-urls", {});
      urls.scope_allow = std::vector<nlohmann::json>{
          {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
      insert(manifest, std::move(urls));
    }
    // Each key in kServices is distinct and differs from "core", so no emplace here is ignored.
    manifests.emplace(std::string(key), std::move(manifest));
  }
  return manifests;
}

namespace {

// open_keys is the chain of manifest keys currently being expanded. It is pushed on entry and
// popped on exit, so it only holds the path from the top set down to this one.
void expand_into(const PermissionManifests& manifests, const std::string& key, const PermissionSet& set,
                 std::vector<std::string>& open_keys, std::vector<ExpandedPermission>& out) {
  open_keys.push_back(key);
  // When the key has no manifest, plain members can't be resolved. Only ":default" references can
  // still add anything.
  auto manifest = manifests.find(key);
  for (const std::string& member : set.members) {
    constexpr std::string_view kDefaultSuffix = ":default";
    // A member that is just ":default" names no key, so it is looked up as an ordinary entry
    // identifier instead.
    if (member.size() > kDefaultSuffix.size() && member.ends_with(kDefaultSuffix)) {
      // For example, "core:window:default" becomes "core:window".
      std::string other = member.substr(0, member.size() - kDefaultSuffix.size());
      auto it = manifests.find(other);
      // A set that names one being expanded would never end; skip it.
      if (it == manifests.end() || std::find(open_keys.begin(), open_keys.end(), other) != open_keys.end()) continue;
      // Entries found down there are tagged with the other key, not with this one.
      expand_into(manifests, other, it->second.default_set, open_keys, out);
      continue;
    }
    if (manifest == manifests.end()) continue;
    // Plain members are looked up in this manifest only. Results keep the set's member order, and
    // an identifier with no entry adds nothing.
    auto entry = manifest->second.permissions.find(member);
    if (entry != manifest->second.permissions.end()) out.push_back({key, &entry->second});
  }
  // Popping the key lets sibling members expand this key again later.
  open_keys.pop_back();
}

}  // namespace

// Starts with an empty stack of open keys. For example, expanding the "core" default set with key
// "core" yields the entries of each core service's default set, each tagged with that service's
// key, such as "core:path".
std::vector<ExpandedPermission> expand_permission_set(const PermissionManifests& manifests, const std::string& key,
                                                      const PermissionSet& set) {
  std::vector<ExpandedPermission> out;
  std::vector<std::string> open_keys;
  expand_into(manifests, key, set, open_keys, out);
  return out;
}

// Only the "core:" prefix is stripped: "core:window" gives "window", while "dialog" and
// "deep-link" come back unchanged.
std::string command_key_for_manifest(const std::string& manifest_key) {
  constexpr std::string_view kCore = "core:";
  if (manifest_key.starts_with(kCore)) return manifest_key.substr(kCore.size());
  return manifest_key;
}

}  // namespace qb
