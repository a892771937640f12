/*
 * Builds the fixed application definition: the compiled-in deployment settings, the window and
 * service settings, and the package info taken from the version string. The local validators let a
 * malformed constant throw std::runtime_error at start-up instead of giving a half-valid config.
 * parse_number and identifiers_ok serve parse_semantic_version, and is_dev_server_url checks the
 * development address. link_schemes and find_window_config read back what build_app_config writes.
 */
#include "shell/definition/app_config.h"

#include <charconv>
#include <stdexcept>

#include "deployment_settings.inc"

namespace qb {

// Built once, on the first call, and shared afterwards. This is aggregate initialisation, so the
// macros from the included settings file must appear in the same order as the fields of
// DeploymentSettings.
const DeploymentSettings& deployment_settings() {
  static const DeploymentSettings settings{
      QB_SETTING_API_HOST,           QB_SETTING_BACKEND_SERVICE_DOMAIN,
      QB_SETTING_REALTIME_HOST,      QB_SETTING_REALTIME_PUBLISHABLE_KEY,
      QB_SETTING_LOGIN_SITE_HOST,    QB_SETTING_UPDATE_HOST,
      QB_SETTING_UPDATER_PUBLIC_KEY,
  };
  return settings;
}

std::string update_manifest_url(const DeploymentSettings& settings) {
  return "https://" + settings.update_host + "/downloads/pc/latest.json";
}

namespace {

// from_chars for an unsigned type takes no sign and reports overflow past 2^64-1 as an error. The
// end check rejects trailing text such as "3a", and the first check rejects "" and "07" but keeps
// "0".
bool parse_number(std::string_view text, std::uint64_t& out) {
  // No sign, no leading zero (except "0" itself), digits only.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Identifiers are separated by dots; each must be non-empty and made only of ASCII letters, digits
// and '-'. So "rc.1" passes, while "rc..1", ".rc" and "rc." fail on an empty part.
bool identifiers_ok(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Numeric pre-release identifiers take no leading zero ("rc.01" is no version).
bool numbers_without_leading_zero(std::string_view text) {
  std::size_t start = 0;
  // Walks the same dot-separated parts but checks only all-digit ones: "rc.01" fails, while "rc.0"
  // and "rc.010a" pass.
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    bool numeric = part.find_first_not_of("0123456789") == std::string_view::npos;
    if (numeric && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// Only the form a development address takes here: http(s)://host:port/path.
bool is_dev_server_url(const std::string& url) {
  std::string_view rest = url;
  if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  else if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else
    return false;
  std::size_t slash = rest.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  std::string_view authority = rest.substr(0, slash);
  std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return true;
  std::uint64_t port = 0;
  return colon > 0 && parse_number(authority.substr(colon + 1), port) && port > 0 && port <= 65535;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(const std::string& text) {
  std::string_view rest = text;
  SemanticVersion version;
  // The build part is cut off first, at the first '+'; then the pre-release is cut at the first
  // '-' of what remains, so hyphens inside the pre-release stay there. "1.2.3-rc-1+b.5" gives
  // build "b.5", pre-release "rc-1" and core "1.2.3".
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (!identifiers_ok(version.build)) return std::nullopt;
    rest = rest.substr(0, plus);
  }
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    if (!identifiers_ok(version.pre_release) || !numbers_without_leading_zero(version.pre_release)) return std::nullopt;
    rest = rest.substr(0, dash);
  }
  std::size_t first = rest.find('.');
  std::size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (second == std::string_view::npos || rest.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  if (!parse_number(rest.substr(0, first), version.major) ||
      !parse_number(rest.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(rest.substr(second + 1), version.patch))
    return std::nullopt;
  return version;
}

AppConfig build_app_config() {
  const DeploymentSettings& settings = deployment_settings();
  AppConfig config;
  config.product_title = "소르바네홀드 채팅";
  config.version = "0.3.18";
  config.identifier = "kr.sorvanehold.desktopchat";

  WindowConfig window;
  window.label = "main";
  window.title = "소르바네홀드";
  window.url = "index.html";
  window.width = 420.0;
  window.height = 760.0;
  window.min_width = 360.0;
  window.min_height = 600.0;
  window.drag_drop_enabled = false;  // drops reach the page's own handlers
  config.windows.push_back(std::move(window));

  // Checked here so that a malformed address stops start-up with std::runtime_error instead of
  // failing later.
  config.dev_url = "http://localhost:14210/";
  if (!is_dev_server_url(config.dev_url))
    throw std::runtime_error("the development server address does not parse: " + config.dev_url);
  config.frontend_folder = "../dist";
  config.bundle_icons = {"icons/icon.ico", "icons/icon.png"};

  // link_schemes reads back exactly this shape: {"desktop": {"schemes": [...]}}.
  config.plugin_config["deep-link"] =
      nlohmann::json{{"desktop", nlohmann::json{{"schemes", nlohmann::json::array({"sorvanehold"})}}}};
  nlohmann::json updater = nlohmann::json::object();
  updater["endpoints"] = nlohmann::json::array({update_manifest_url(settings)});
  updater["pubkey"] = settings.updater_public_key;
  updater["windows"] = nlohmann::json{{"installMode", "passive"}};
  config.plugin_config["updater"] = std::move(updater);
  return config;
}

PackageInfo build_package_info(const AppConfig& config) {
  std::optional<SemanticVersion> version = parse_semantic_version(config.version);
  if (!version) throw std::runtime_error("the version does not parse: " + config.version);
  return PackageInfo{config.product_title, *version, "", "", "sorvane-desktop-chat"};
}

std::vector<std::string> link_schemes(const AppConfig& config) {
  std::vector<std::string> schemes;
  auto it = config.plugin_config.find("deep-link");
  // Any missing or wrongly typed level gives an empty list, not an error.
  if (it == config.plugin_config.end() || !it->second.is_object() || !it->second.contains("desktop")) return schemes;
  const nlohmann::json& desktop = it->second["desktop"];
  // One protocol entry, or a list of them.
  auto collect = [&](const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("schemes") || !entry["schemes"].is_array()) return;
    for (const auto& s : entry["schemes"])
      if (s.is_string()) schemes.push_back(s.get<std::string>());
  };
  if (desktop.is_array())
    for (const auto& entry : desktop) collect(entry);
  else
    collect(desktop);
  return schemes;
}

// Returns the first window with the label, or null. The pointer points into config.windows and
// stays valid only while that vector lives unchanged.
const WindowConfig* find_window_config(const AppConfig& config, const std::string& label) {
  for (const WindowConfig& window : config.windows)
    if (window.label == label) return &window;
  return nullptr;
}

}  // namespace qb
