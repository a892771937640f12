/*
 * Tests the command permission system: a catalogue of permission manifests keyed by service, the
 * capabilities resolved from them for the main window, and RuntimeAuthority::check, which decides
 * each command call. The catalogue tests pin the counts, the naming rule and how default sets
 * expand, cycles included. A shared authority, built once for the suite from the manifests and the
 * deployment command scopes, is checked against the hand-written kGranted table. The checks cover
 * exact ids, window labels, local versus remote pages and attached scopes. Hand-built capabilities
 * then show the rules on their own: denial wins, a missing scope refuses, and patterns use
 * glob_match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/definition/authority.h"
#include "shell/definition/app_config.h"
#include "shell/definition/capabilities.h"
#include "shell/definition/permission_manifests.h"

namespace qb {
namespace {

// The main window's grant, written out by service key.
// clang-format off
const std::vector<std::pair<std::string, std::vector<std::string>>> kGranted = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "shell_version", "supports_multiple_windows", "version"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"deep-link", {"get_current"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
              "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
              "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
              "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
                      "get_active", "get_pending", "is_permission_granted", "list_channels", "notify",
                      "permission_state", "register_action_types", "register_listener",
                      "remove_active", "request_permission", "show"}},
    {"opener", {"open_url"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
              "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
              "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}},
    {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
                "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                "primary_monitor", "scale_factor", "scene_identifier", "set_focus", "set_title", "show",
                "theme", "title"}},
};
// clang-format on

std::vector<std::string> granted_ids() {
  // Each id has the form "plugin:<key>|<command>", e.g. "plugin:app|name". Keys and commands are
  // emitted in table order, so the result is byte-ordered only if the table is.
  std::vector<std::string> ids;
  for (const auto& [key, commands] : kGranted)
    for (const std::string& command : commands)
      ids.push_back(std::string("plugin:").append(key).append("|").append(command));
  return ids;
}

class AuthorityTest : public ::testing::Test {
 protected:
  // Built once and shared by every AuthorityTest case, because building the manifests and
  // capabilities is the same for all of them. The tests only read it.
  static void SetUpTestSuite() {
    PermissionManifests manifests = build_permission_manifests();
    auto scopes = build_command_scopes(deployment_settings());
    ResolvedCapabilities caps = build_resolved_capabilities(manifests, std::move(scopes));
    authority_ = new RuntimeAuthority(std::move(manifests), std::move(caps));
  }
  static void TearDownTestSuite() { delete authority_; }
  static RuntimeAuthority* authority_;
};
RuntimeAuthority* AuthorityTest::authority_ = nullptr;

// --- the catalogue ---------------------------------------------------------------

TEST(PermissionCatalogue, KeysEntryCountsAndDefaultSetSizes) {
  // entries is the number of permission entries under the key, and default_members the number of
  // names in its default set.
  struct Row {
    const char* key;
    std::size_t entries;
    std::size_t default_members;
  };
  const Row rows[] = {
      {"autostart", 6, 3},      {"clipboard-manager", 12, 0},
      {"core", 0, 9},           {"core:app", 30, 8},
      {"core:event", 8, 4},     {"core:image", 10, 5},
      {"core:menu", 44, 22},    {"core:path", 16, 8},
      {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4},  {"core:window", 156, 28},
      {"deep-link", 8, 1},      {"dialog", 10, 3},
      {"http", 10, 5},          {"notification", 32, 16},
      {"opener", 7, 3},         {"process", 4, 2},
      {"updater", 8, 4},        {"window-state", 6, 3},
  };
  // Manifests iterate in key order, so rows must be listed in byte order. "core" precedes
  // "core:app" because it is a prefix of it.
  PermissionManifests manifests = build_permission_manifests();
  ASSERT_EQ(manifests.size(), 20u);
  std::size_t total = 0;
  auto it = manifests.begin();
  for (const Row& row : rows) {
    ASSERT_NE(it, manifests.end());
    EXPECT_EQ(it->first, row.key) << "keys out of order";
    EXPECT_EQ(it->second.permissions.size(), row.entries) << row.key;
    EXPECT_EQ(it->second.default_set.members.size(), row.default_members) << row.key;
    EXPECT_EQ(it->second.default_set.identifier, "default");
    EXPECT_TRUE(it->second.default_set.description.empty());
    EXPECT_TRUE(it->second.sets.empty());
    total += it->second.permissions.size();
    ++it;
  }
  // Check: 6+12+0+30+8+10+44+16+2+24+36+156+8+10+10+32+7+4+8+6 = 429 entries.
  EXPECT_EQ(total, 429u);
}

TEST(PermissionCatalogue, EntriesFollowTheNamingRuleExceptTheFiveNamedOnes) {
  const std::set<std::string> exceptions = {"dialog/allow-ask", "dialog/allow-confirm", "dialog/deny-ask",
                                            "dialog/deny-confirm", "opener/allow-default-urls"};
  for (const auto& [key, manifest] : build_permission_manifests()) {
    std::string previous;
    for (const auto& [id, entry] : manifest.permissions) {
      EXPECT_EQ(id, entry.identifier);
      // Starting from an empty previous, each id must be strictly greater than the one before, so
      // ids are unique and sorted within a manifest.
      EXPECT_LT(previous, id);  // byte order: every allow- before every deny-
      previous = id;
      EXPECT_FALSE(entry.scope_deny.has_value());
      // Only the five listed entries may carry scopes or several commands; all others must be
      // plain one-command allow or deny entries.
      if (exceptions.count(std::string(key).append("/").append(id))) continue;
      EXPECT_FALSE(entry.scope_allow.has_value()) << key << " " << id;
      bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      // "allow-" is 6 characters and "deny-" is 5, so "allow-set-title" yields "set-title", which
      // becomes the command "set_title".
      std::string command = id.substr(allow ? 6 : 5);
      std::replace(command.begin(), command.end(), '-', '_');
      EXPECT_EQ(allow ? entry.commands_allow : entry.commands_deny, std::vector<std::string>{command}) << id;
      EXPECT_TRUE((allow ? entry.commands_deny : entry.commands_allow).empty()) << id;
    }
  }
}

TEST(PermissionCatalogue, DialogAliasesAndTheOpenersDefaultUrls) {
  PermissionManifests manifests = build_permission_manifests();
  const auto& dialog = manifests.at("dialog").permissions;
  // The ask and confirm entries map to the message command rather than to a command named after
  // themselves.
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"})
    EXPECT_EQ(dialog.at(id).commands_allow, std::vector<std::string>{"message"}) << id;
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"})
    EXPECT_EQ(dialog.at(id).commands_deny, std::vector<std::string>{"message"}) << id;

  const PermissionEntry& urls = manifests.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allow.empty());
  EXPECT_TRUE(urls.commands_deny.empty());
  ASSERT_TRUE(urls.scope_allow.has_value());
  std::vector<nlohmann::json> expected = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(*urls.scope_allow, expected);
  EXPECT_EQ(manifests.at("opener").default_set.members,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

TEST(PermissionCatalogue, EveryDefaultSetMemberNamesSomething) {
  PermissionManifests manifests = build_permission_manifests();
  for (const auto& [key, manifest] : manifests) {
    for (const std::string& member : manifest.default_set.members) {
      bool names_entry = manifest.permissions.count(member) > 0;
      // A member can name an entry in its own manifest or another manifest's default set.
      // Stripping the 8-character ":default" from "core:path:default" leaves the key "core:path".
      bool names_set = member.ends_with(":default") && manifests.count(member.substr(0, member.size() - 8));
      EXPECT_TRUE(names_entry || names_set) << key << " -> " << member;
    }
  }
}

TEST(PermissionCatalogue, ExpandingSets) {
  PermissionManifests manifests = build_permission_manifests();
  // "core" stands for the nine core default sets: 8+4+28+4+8+5+1+22+12 entries.
  auto core = expand_permission_set(manifests, "core", manifests.at("core").default_set);
  // The expansion keeps the source key of each entry, and core:path comes first.
  EXPECT_EQ(core.size(), 92u);
  EXPECT_EQ(core.front().key, "core:path");
  EXPECT_EQ(core.front().entry->identifier, "allow-resolve-directory");
  EXPECT_EQ(core.back().key, "core:tray");

  // clipboard-manager has entries but an empty default set, so nothing expands.
  EXPECT_TRUE(
      expand_permission_set(manifests, "clipboard-manager", manifests.at("clipboard-manager").default_set).empty());

  // The window defaults grant queries only.
  std::set<std::string> window;
  // Each window default entry allows exactly one command, so the set collects the commands it
  // allows.
  for (const auto& e : expand_permission_set(manifests, "core:window", manifests.at("core:window").default_set))
    window.insert(e.entry->commands_allow.at(0));
  for (const char* command : {"close", "hide", "show", "set_focus", "set_title", "destroy"})
    EXPECT_EQ(window.count(command), 0u) << command;

  // A set that names itself or a cycle ends instead of recursing forever.
  PermissionManifests looped;
  looped["a"].default_set.members = {"b:default", "a:default"};
  looped["b"].default_set.members = {"a:default", "allow-x"};
  looped["b"].permissions["allow-x"] = PermissionEntry{"allow-x", {"x"}, {}, std::nullopt, std::nullopt};
  // Expanding a reaches b:default, whose a:default is already being expanded and so adds nothing.
  // allow-x is added, and a's own a:default adds nothing, which leaves one entry.
  auto expanded = expand_permission_set(looped, "a", looped["a"].default_set);
  ASSERT_EQ(expanded.size(), 1u);
  EXPECT_EQ(expanded[0].entry->identifier, "allow-x");
}

// --- the resolved grant ------------------------------------------------------------

TEST_F(AuthorityTest, GrantHoldsExactlyThe131CommandsInByteOrder) {
  const ResolvedCapabilities& caps = authority_->capabilities();
  std::vector<std::string> actual;
  // allowed_commands is a map, so its keys come out in sorted order.
  for (const auto& [id, commands] : caps.allowed_commands) actual.push_back(id);
  std::vector<std::string> expected = granted_ids();
  EXPECT_EQ(expected.size(), 131u);
  // Ids under window-state sort before window because '-' (0x2D) is less than '|' (0x7C).
  EXPECT_EQ(actual, expected);  // the table above is in byte order, window-state before window
  EXPECT_TRUE(caps.denied_commands.empty());
  EXPECT_TRUE(caps.global_scopes.empty());
  EXPECT_EQ(caps.command_scopes.size(), 6u);
}

TEST_F(AuthorityTest, EachGrantIsLocalToWindowMainWithTheRightScopeId) {
  // Only the five http fetch commands and open_url have command scopes, numbered 1 to 6; every
  // other grant must carry no scope id.
  const std::map<std::string, std::uint32_t> scoped = {
      {"plugin:http|fetch", 1},           {"plugin:http|fetch_cancel", 2},      {"plugin:http|fetch_send", 3},
      {"plugin:http|fetch_read_body", 4}, {"plugin:http|fetch_cancel_body", 5}, {"plugin:opener|open_url", 6}};
  for (const auto& [id, commands] : authority_->capabilities().allowed_commands) {
    ASSERT_EQ(commands.size(), 1u) << id;
    const ResolvedCommand& command = commands[0];
    EXPECT_EQ(command.context, ExecutionContext::local) << id;
    EXPECT_EQ(command.window_patterns, std::vector<std::string>{"main"}) << id;
    EXPECT_TRUE(command.webview_patterns.empty()) << id;
    auto want = scoped.find(id);
    if (want == scoped.end())
      EXPECT_FALSE(command.scope_id.has_value()) << id;
    else
      EXPECT_EQ(command.scope_id, want->second) << id;
  }
}

TEST_F(AuthorityTest, EveryGrantedCommandIsAllowedFromMainOnlyAndOnlyForLocalPages) {
  for (const std::string& id : granted_ids()) {
    // The third argument marks the calling page as local. A granted command passes only with the
    // exact label "main" and a local page.
    AuthorityDecision ok = authority_->check(id, "main", true);
    EXPECT_TRUE(ok.allowed) << id << ": " << ok.error;
    EXPECT_TRUE(ok.error.empty());
    for (const char* label : {"Main", "main2", "mai", "", "settings", "*", " main"}) {
      AuthorityDecision refused = authority_->check(id, label, true);
      EXPECT_FALSE(refused.allowed) << id << " from window '" << label << "'";
      // A refusal's error names the command id that was refused.
      EXPECT_NE(refused.error.find(id), std::string::npos) << refused.error;
    }
    EXPECT_FALSE(authority_->check(id, "main", false).allowed) << id << " from a remote page";
    // A web view label is no way around the window pattern.
    EXPECT_FALSE(authority_->check(id, "other", true, "main").allowed) << id;
  }
}

TEST_F(AuthorityTest, ScopedCommandsReceiveTheirScope) {
  AuthorityDecision fetch = authority_->check("plugin:http|fetch", "main", true);
  ASSERT_NE(fetch.scope, nullptr);
  // The decision points into the authority's own scope table, not at a copy, so the pointer is
  // valid only while the authority lives.
  EXPECT_EQ(fetch.scope, &authority_->capabilities().command_scopes.at(1));
  AuthorityDecision open = authority_->check("plugin:opener|open_url", "main", true);
  ASSERT_NE(open.scope, nullptr);
  EXPECT_EQ(open.scope->allow.size(), 3u);
  EXPECT_EQ(authority_->check("plugin:window|set_title", "main", true).scope, nullptr);
}

TEST_F(AuthorityTest, CommandsOutsideTheGrantAreRefusedFromMain) {
  std::vector<std::string> refused = {
      "plugin:window|destroy",
      "plugin:window|set_badge_count",
      "plugin:window|create",
      "plugin:window|center",
      "plugin:window|maximize",
      "plugin:window|minimize",
      "plugin:window|unminimize",
      "plugin:window|set_size",
      "plugin:window|set_position",
      "plugin:window|set_icon",
      "plugin:window|set_overlay_icon",
      "plugin:window|set_progress_bar",
      "plugin:window|set_skip_taskbar",
      "plugin:window|set_always_on_top",
      "plugin:window|start_dragging",
      "plugin:window|request_user_attention",
      "plugin:process|exit",
      "plugin:opener|open_path",
      "plugin:opener|reveal_item_in_dir",
      "plugin:opener|default_urls",
      "plugin:deep-link|register",
      "plugin:deep-link|unregister",
      "plugin:deep-link|is_registered",
      "plugin:app|app_hide",
      "plugin:app|default_window_icon",
      "plugin:app|set_app_theme",
      "plugin:webview|print",
      "plugin:webview|create_webview_window",
      "plugin:webview|webview_close",
      "plugin:core:window|set_title",
      "plugin:window|",
      "plugin:|set_title",
      "plugin:",
      "",
      "set_title",
      "secret_load",
  };
  PermissionManifests manifests = build_permission_manifests();
  for (const char* key : {"dialog", "clipboard-manager"})
    for (const auto& [id, entry] : manifests.at(key).permissions)
      for (const std::string& command : entry.commands_allow)
        refused.push_back("plugin:" + std::string(key) + "|" + command);
  for (const char* dialog_alias : {"ask", "confirm"}) refused.push_back(std::string("plugin:dialog|") + dialog_alias);
  // Every id outside the grant gets the same error text, including malformed ids such as empty
  // keys or commands and ids without the "plugin:" prefix.
  for (const std::string& id : refused) {
    AuthorityDecision decision = authority_->check(id, "main", true);
    EXPECT_FALSE(decision.allowed) << id;
    EXPECT_EQ(decision.scope, nullptr);
    EXPECT_EQ(decision.error, "Command " + id + " not allowed");
  }
}

TEST_F(AuthorityTest, CaseSeparatorAndPaddingVariantsAreRefused) {
  for (const std::string& id : granted_ids()) {
    std::string upper = id;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string capital_command = id;
    std::size_t bar = id.find('|');
    capital_command[bar + 1] = static_cast<char>(std::toupper(capital_command[bar + 1]));
    std::string colon = id;
    colon[bar] = ':';
    // id.substr(6) keeps ":app|name", so this variant is "Plugin:app|name"; id.substr(7) drops the
    // whole "plugin:" prefix. No case folding, separator swap, padding or NUL is accepted.
    for (const std::string& variant : {upper, capital_command, colon, "Plugin" + id.substr(6), id + " ", " " + id,
                                       id + std::string(1, '\0'), id.substr(7)}) {
      EXPECT_FALSE(authority_->check(variant, "main", true).allowed) << variant;
    }
  }
}

TEST(RuntimeAuthorityRules, DenialsWinAndMissingScopesRefuse) {
  ResolvedCommand main_only;
  main_only.window_patterns = {"main"};
  ResolvedCommand any_window;
  any_window.window_patterns = {"*"};
  // Copying main_only keeps its window pattern, so c's only failing condition is its scope id.
  ResolvedCommand scoped = main_only;
  scoped.scope_id = 9;  // no such scope
  ResolvedCommand by_webview;
  by_webview.webview_patterns = {"panel-*"};
  ResolvedCommand remote;
  remote.context = ExecutionContext::remote;
  remote.window_patterns = {"*"};

  ResolvedCapabilities caps;
  caps.allowed_commands["plugin:x|a"] = {main_only};
  caps.allowed_commands["plugin:x|b"] = {any_window};
  caps.denied_commands["plugin:x|b"] = {main_only};
  caps.allowed_commands["plugin:x|c"] = {scoped};
  caps.allowed_commands["plugin:x|d"] = {by_webview};
  caps.allowed_commands["plugin:x|e"] = {remote};
  // caps.command_scopes is left empty, so no scope id can be resolved.
  RuntimeAuthority authority({}, caps);

  EXPECT_TRUE(authority.check("plugin:x|a", "main", true).allowed);
  // Entry b is allowed for any window but denied for main, so main is refused while "other"
  // passes: a denial that matches overrides an allowance.
  EXPECT_FALSE(authority.check("plugin:x|b", "main", true).allowed);  // denied for main
  EXPECT_TRUE(authority.check("plugin:x|b", "other", true).allowed);
  EXPECT_FALSE(authority.check("plugin:x|c", "main", true).allowed);
  // by_webview has no window patterns, so the label given as the fourth argument decides:
  // "panel-1" matches "panel-*" and "other" does not.
  EXPECT_TRUE(authority.check("plugin:x|d", "any", true, "panel-1").allowed);
  EXPECT_FALSE(authority.check("plugin:x|d", "any", true, "other").allowed);
  // A grant made for the remote context is refused here whether the calling page is marked remote
  // or local.
  EXPECT_FALSE(authority.check("plugin:x|e", "main", false).allowed);
  EXPECT_FALSE(authority.check("plugin:x|e", "main", true).allowed);
}

TEST(GlobMatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // '*' matches any run of characters, including none, and other characters match exactly and
  // case-sensitively. "a*a" needs two a's, because one character cannot serve as both ends.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "anything", true},
      {"panel-*", "panel-", true},
      {"panel-*", "panel-7", true},
      {"panel-*", "xpanel-7", false},
      {"*-end", "a-b-end", true},
      {"*-end", "a-b-en", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
      {"**", "x", true},
      {"a*a", "a", false},
      {"a*a", "aa", true},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

}  // namespace
}  // namespace qb
