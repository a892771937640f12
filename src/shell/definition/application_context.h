// Everything the start-up routine needs from the application definition,
// put together on the definition's own thread.
#pragma once

#include <array>
#include <cstdint>

#include "shell/definition/assets.h"
#include "shell/definition/authority.h"
#include "shell/definition/app_config.h"

namespace qb {

struct ApplicationContext {
  AppConfig config;
  PackageInfo package_info;
  std::array<std::uint8_t, kDefaultWindowIconBytes> default_window_icon;
  RuntimeAuthority authority;
  EmbeddedAssets assets;
};

// Assembles the context in order: configuration, assets, package info,
// manifests, resolved grant, URL scopes, authority. Throws on a constant that
// does not parse.
ApplicationContext build_application_context(EmbeddedAssets assets);

}  // namespace qb
