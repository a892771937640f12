# The application definition: configuration, permission data, URL scopes and
# the embedded web build, as the static library qb_definition.

include(${CMAKE_SOURCE_DIR}/cmake/definition-generated.cmake)

pkg_check_modules(QB_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)

add_library(qb_definition STATIC
  src/shell/definition/app_config.cpp
  src/shell/definition/permission_manifests.cpp
  src/shell/definition/capabilities.cpp
  src/shell/definition/application_context.cpp
  src/shell/definition/default_window_icon.cpp
  src/base/url_match.cpp
  src/shell/authority.cpp
  src/shell/assets.cpp
  ${QB_EMBEDDED_TABLE})
target_include_directories(qb_definition PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${QB_GENERATED_DIR})
target_link_libraries(qb_definition PUBLIC nlohmann_json::nlohmann_json PRIVATE PkgConfig::QB_BROTLI)
set_target_properties(qb_definition PROPERTIES POSITION_INDEPENDENT_CODE ON)

# --- tests -----------------------------------------------------------------------
find_package(OpenSSL REQUIRED COMPONENTS Crypto)  # SHA-256 to recheck the script hashes
pkg_check_modules(QB_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
foreach(suite authority url_scope assets config)
  add_executable(${suite}_test tests/${suite}_test.cpp)
  target_link_libraries(${suite}_test PRIVATE qb_definition GTest::gtest_main)
  gtest_discover_tests(${suite}_test)
endforeach()
target_compile_definitions(assets_test PRIVATE QB_DIST_DIR="${QB_DIST_DIR}")
target_link_libraries(assets_test PRIVATE OpenSSL::Crypto PkgConfig::QB_BROTLI_ENC)
pkg_check_modules(QB_PNG REQUIRED IMPORTED_TARGET libpng)
target_compile_definitions(config_test PRIVATE QB_SETTINGS_FILE="${QB_SETTINGS_FILE}"
                                               QB_ICON_PNG="${CMAKE_SOURCE_DIR}/config/icons/icon.png")
target_link_libraries(config_test PRIVATE PkgConfig::QB_PNG)

# Writes the default window icon as raw RGBA, for the PNG in config/icons/.
add_executable(qb_dump_window_icon tools/dump_window_icon.cpp)
target_link_libraries(qb_dump_window_icon PRIVATE qb_definition)
