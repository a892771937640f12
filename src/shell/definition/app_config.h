// The constant part of the application definition: who the program is, its
// one window, the link-scheme and updater settings, and the deployment
// settings compiled in from config/settings.json.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb {

// Deployment settings, read from config/settings.json when the program is built.
struct DeploymentSettings {
  std::string api_host;                // "https://" + api_host + "/api"
  std::string backend_service_domain;  // signed upload and media sub-domains
  std::string realtime_host;
  std::string realtime_publishable_key;  // publishable by design, not a secret
  std::string login_site_host;
  std::string update_host;
  std::string updater_public_key;  // public key, base64 of a minisign .pub
};

// The settings compiled into this build.
const DeploymentSettings& deployment_settings();

// One window of the window-settings format. Keys this program does not set
// hold the value the format gives an absent key.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a path into the embedded files
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800.0, height = 600.0;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false, maximized = false;
  bool visible = true, decorations = true;
  bool always_on_bottom = false, always_on_top = false;
  bool visible_on_all_workspaces = false, content_protected = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  // Not set by this program; none means the shell's own choice.
  std::optional<std::string> theme, background_color, window_classname;
  std::optional<std::string> additional_browser_args, proxy_url, data_directory;
};

struct AppConfig {
  std::string product_title;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string dev_url;          // used only while developing
  std::string frontend_folder;  // relative to config/, used only when building
  std::vector<std::string> bundle_icons;
  std::optional<std::string> csp;  // none
  // Settings of the shell services that take any, by service key
  // ("deep-link", "updater").
  std::map<std::string, nlohmann::json> plugin_config;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release, build;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Builds the configuration afresh. Throws std::runtime_error when a constant
// does not parse (which would end the start-up).
AppConfig build_app_config();
PackageInfo build_package_info(const AppConfig& config);

// "https://" + update_host + "/downloads/pc/latest.json"
std::string update_manifest_url(const DeploymentSettings& settings);

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt when it is not one.
std::optional<SemanticVersion> parse_semantic_version(const std::string& text);

// Read helpers over plugin_config, so callers need not know its JSON layout.
std::vector<std::string> link_schemes(const AppConfig& config);  // deep-link desktop schemes
const WindowConfig* find_window_config(const AppConfig& config, const std::string& label);

}  // namespace qb
