/*
 * Pins the configuration the program builds in code: the application identity, the single main
 * window, the plugin settings for deep links and updates, and the deployment settings read from
 * the settings file. It also checks the package information derived from the configuration and the
 * semantic-version parser behind it. The in-code default window icon is compared pixel for pixel
 * with the icon PNG. Finally the full application context is assembled from the embedded assets,
 * and its authority and assets are exercised together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <png.h>

#include "shell/definition/app_config.h"
#include "shell/definition/application_context.h"

namespace qb {
namespace {

TEST(AppConfig, IdentityAndTheMainWindow) {
  AppConfig config = build_app_config();
  EXPECT_EQ(config.product_title, "소르바네홀드 채팅");
  EXPECT_EQ(config.version, "0.3.18");
  EXPECT_EQ(config.identifier, "kr.sorvanehold.desktopchat");
  EXPECT_EQ(config.dev_url, "http://localhost:14210/");
  EXPECT_EQ(config.frontend_folder, "../dist");
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/icon.ico", "icons/icon.png"}));
  EXPECT_FALSE(config.csp.has_value());

  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& w = config.windows[0];
  // find_window_config returns a pointer into config.windows, and the label match is
  // case-sensitive.
  EXPECT_EQ(find_window_config(config, "main"), &w);
  EXPECT_EQ(find_window_config(config, "Main"), nullptr);
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "소르바네홀드");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.width, 420.0);
  EXPECT_EQ(w.height, 760.0);
  EXPECT_EQ(w.min_width, 360.0);
  EXPECT_EQ(w.min_height, 600.0);
  // The optional fields are all empty, so the platform defaults apply to them.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.user_agent || w.devtools);
  EXPECT_FALSE(w.theme || w.background_color || w.proxy_url || w.data_directory || w.additional_browser_args);
  EXPECT_FALSE(w.drag_drop_enabled);
  // Resizable, closable, framed, on the taskbar, shown and focused; not centred,
  // on top, full screen or maximized.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.decorations && w.visible && w.focus && w.focusable && w.shadow);
  EXPECT_FALSE(w.center || w.always_on_top || w.always_on_bottom || w.fullscreen || w.maximized);
  EXPECT_FALSE(w.skip_taskbar || w.transparent || w.content_protected || w.visible_on_all_workspaces);
  EXPECT_FALSE(w.incognito || w.javascript_disabled || w.zoom_hotkeys_enabled || w.use_https_scheme);
}

TEST(AppConfig, ServiceSettings) {
  AppConfig config = build_app_config();
  ASSERT_EQ(config.plugin_config.size(), 2u);
  EXPECT_EQ(config.plugin_config.at("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["sorvanehold"]}})"));
  // link_schemes pulls the scheme list out of the deep-link plugin config.
  EXPECT_EQ(link_schemes(config), std::vector<std::string>{"sorvanehold"});

  const nlohmann::json& updater = config.plugin_config.at("updater");
  // The endpoint is built from the update host in the deployment settings, so the expected JSON
  // follows whatever the settings file holds.
  const std::string endpoint = "https://" + deployment_settings().update_host + "/downloads/pc/latest.json";
  EXPECT_EQ(updater, (nlohmann::json{{"endpoints", {endpoint}},
                                     {"pubkey", deployment_settings().updater_public_key},
                                     {"windows", {{"installMode", "passive"}}}}));
  EXPECT_EQ(update_manifest_url(deployment_settings()), endpoint);
  // One https endpoint; nothing that loosens transport checks.
  EXPECT_TRUE(endpoint.starts_with("https://"));
  for (const char* key : {"installerArgs", "dangerousInsecureTransportProtocol", "dangerousAcceptInvalidCerts",
                          "dangerousAcceptInvalidHostnames"})
    EXPECT_FALSE(updater.contains(key)) << key;
}

TEST(AppConfig, LinkSchemesToleratesOtherShapes) {
  AppConfig config;
  EXPECT_TRUE(link_schemes(config).empty());
  // desktop may be an object or an array. Array elements that are not objects, or whose schemes
  // value is not an array, are skipped, so only "a" and "b" survive.
  config.plugin_config["deep-link"] = nlohmann::json::parse(R"({"desktop":[{"schemes":["a","b"]},{"schemes":"c"},7]})");
  EXPECT_EQ(link_schemes(config), (std::vector<std::string>{"a", "b"}));
  config.plugin_config["deep-link"] = nlohmann::json::parse(R"({"desktop":{"schemes":[1,"x"]}})");
  // Non-string entries inside schemes are dropped individually rather than rejecting the list.
  EXPECT_EQ(link_schemes(config), std::vector<std::string>{"x"});
  config.plugin_config["deep-link"] = "nonsense";
  EXPECT_TRUE(link_schemes(config).empty());
}

TEST(DeploymentSettings, AreTheValuesOfConfigSettingsJson) {
  // QB_SETTINGS_FILE is a path given to the build; the in-code settings must equal the file's
  // values key by key.
  std::ifstream in(QB_SETTINGS_FILE);
  ASSERT_TRUE(in) << QB_SETTINGS_FILE;
  nlohmann::json file = nlohmann::json::parse(in);
  const DeploymentSettings& s = deployment_settings();
  EXPECT_EQ(s.api_host, file.at("api_host"));
  EXPECT_EQ(s.backend_service_domain, file.at("backend_service_domain"));
  EXPECT_EQ(s.realtime_host, file.at("realtime_host"));
  EXPECT_EQ(s.realtime_publishable_key, file.at("realtime_publishable_key"));
  EXPECT_EQ(s.login_site_host, file.at("login_site_host"));
  EXPECT_EQ(s.update_host, file.at("update_host"));
  EXPECT_EQ(s.updater_public_key, file.at("updater_public_key"));
}

TEST(PackageInfo, MatchesTheConfiguration) {
  AppConfig config = build_app_config();
  PackageInfo info = build_package_info(config);
  EXPECT_EQ(info.name, config.product_title);
  EXPECT_EQ(info.version.major, 0u);
  EXPECT_EQ(info.version.minor, 3u);
  EXPECT_EQ(info.version.patch, 18u);
  EXPECT_TRUE(info.version.pre_release.empty() && info.version.build.empty());
  EXPECT_TRUE(info.authors.empty() && info.description.empty());
  EXPECT_EQ(info.package_name, "sorvane-desktop-chat");

  // A version that is not full major.minor.patch makes build_package_info throw instead of
  // yielding zeros.
  config.version = "0.3";
  EXPECT_THROW(build_package_info(config), std::runtime_error);
}

TEST(SemanticVersion, Parsing) {
  // Rows that give only text and ok keep the zero and empty defaults, which are never read for
  // failing rows.
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t major = 0, minor = 0, patch = 0;
    const char* pre = "";
    const char* build = "";
  };
  // The rejected rows show the rules: exactly three numeric parts, no leading zeros, no 'v' prefix
  // or spaces, and no empty pre-release, build or dot-separated identifier. "99999999999999999999"
  // is about 1e20, above the uint64 maximum of about 1.8e19, so overflow is refused.
  const Case cases[] = {
      {"0.3.18", true, 0, 3, 18, "", ""},
      {"1.0.0-beta.2+exp.sha.5114f85", true, 1, 0, 0, "beta.2", "exp.sha.5114f85"},
      {"10.20.30+build", true, 10, 20, 30, "", "build"},
      {"0.3", false},
      {"0.3.18.1", false},
      {"0.03.18", false},
      {"v0.3.18", false},
      {"0.3.-1", false},
      {"0.3.18-", false},
      {"0.3.18+", false},
      {"0.3.18-a..b", false},
      {"0..18", false},
      {"", false},
      {"0.3.x", false},
      {" 0.3.18", false},
      {"99999999999999999999.0.0", false},
  };
  for (const Case& c : cases) {
    auto v = parse_semantic_version(c.text);
    ASSERT_EQ(v.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
  }
}

TEST(DefaultWindowIcon, BlueSquareWithAWhiteLetterAndThePngMatches) {
  const auto& icon = default_window_icon();
  // 4096 bytes is 32 x 32 pixels of 4-byte RGBA.
  ASSERT_EQ(icon.size(), 4096u);
  std::size_t white = 0;
  for (std::size_t i = 0; i < icon.size(); i += 4) {
    EXPECT_EQ(icon[i + 3], 0xFF) << "pixel " << i / 4 << " not opaque";
    bool blue = icon[i] == 0x42 && icon[i + 1] == 0x85 && icon[i + 2] == 0xF4;
    bool is_white = icon[i] == 0xFF && icon[i + 1] == 0xFF && icon[i + 2] == 0xFF;
    EXPECT_TRUE(blue || is_white) << "pixel " << i / 4;
    white += is_white;
  }
  EXPECT_GT(white, 60u);   // a letter is drawn
  EXPECT_LT(white, 400u);  // but the square stays blue
  // The corners are pixels 0, 31, 992 and 1023; multiplying by 4 gives the offset of each corner's
  // first channel.
  for (std::size_t corner : {0u, 31u, 31u * 32u, 32u * 32u - 1u}) EXPECT_EQ(icon[corner * 4], 0x42);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, QB_ICON_PNG)) << QB_ICON_PNG;
  // Setting the format after the header is read makes libpng convert to 4-byte RGBA, so the byte
  // size matches the in-code icon.
  image.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(PNG_IMAGE_SIZE(image), 4096u);
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows are packed back to back, the same layout as the in-code icon.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), icon.begin())) << "config/icons/icon.png is stale";
}

TEST(ApplicationContext, AssemblesEveryPiece) {
  ApplicationContext context = build_application_context(EmbeddedAssets::from_build());
  EXPECT_EQ(context.config.identifier, "kr.sorvanehold.desktopchat");
  EXPECT_EQ(context.package_info.name, context.config.product_title);
  EXPECT_EQ(context.default_window_icon, default_window_icon());
  EXPECT_EQ(context.authority.manifests().size(), 20u);
  EXPECT_EQ(context.authority.capabilities().allowed_commands.size(), 131u);
  AuthorityDecision fetch = context.authority.check("plugin:http|fetch", "main", true);
  ASSERT_TRUE(fetch.allowed);
  ASSERT_NE(fetch.scope, nullptr);
  // The fetch scope attached in the assembled context admits https URLs on the configured API
  // host.
  EXPECT_TRUE(url_in_scope(*fetch.scope, "https://" + deployment_settings().api_host + "/api/chat/rooms"));
  EXPECT_TRUE(context.assets.lookup("/index.html").has_value());
}

}  // namespace
}  // namespace qb
