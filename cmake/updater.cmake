# The updater: manifest, versions, dates, minisign signatures and installer
# handling as the platform-neutral library qb_updater_core; the service with
# its HTTPS transfers on top of it.
pkg_check_modules(QB_UPDATER_DEPS REQUIRED IMPORTED_TARGET libsodium zlib)

add_library(qb_updater_core STATIC
  src/shell/services/base64.cpp
  src/shell/services/updater/installer_command.cpp
  src/shell/services/updater/installer_content.cpp
  src/shell/services/updater/manifest.cpp
  src/shell/services/updater/minisign.cpp
  src/shell/services/updater/rfc3339.cpp
  src/shell/services/updater/semver.cpp
  src/shell/services/updater/signature_primitives_sodium.cpp)
target_include_directories(qb_updater_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_updater_core PUBLIC qb_definition nlohmann_json::nlohmann_json PkgConfig::QB_UPDATER_DEPS)
target_compile_options(qb_updater_core PRIVATE -Wall -Wextra)

foreach(suite installer manifest minisign)
  add_executable(updater_${suite}_test tests/updater_${suite}_test.cpp)
  target_link_libraries(updater_${suite}_test PRIVATE qb_updater_core GTest::gtest_main PkgConfig::QB_UPDATER_DEPS)
  gtest_discover_tests(updater_${suite}_test)
endforeach()

# The service on libcurl, and the platform's installer start.
add_library(qb_updater STATIC
  src/shell/services/updater/updater_service.cpp
  src/shell/services/updater/update_fetch_curl.cpp
  src/platform/posix/installer_launcher.cpp)
target_link_libraries(qb_updater PUBLIC qb_updater_core PRIVATE PkgConfig::QB_HOST_NET)
target_compile_options(qb_updater PRIVATE -Wall -Wextra)

add_executable(updater_service_test tests/updater_service_test.cpp)
target_link_libraries(updater_service_test PRIVATE qb_updater qb_shell GTest::gtest_main PkgConfig::QB_UPDATER_DEPS)
gtest_discover_tests(updater_service_test)

# Against the stand-in's update host over HTTPS; the runner starts its own stand-in.
add_executable(updater_standin_test tests/integration/updater_standin_test.cpp)
target_link_libraries(updater_standin_test PRIVATE qb_updater qb_shell GTest::gtest_main PkgConfig::QB_HOST_NET)
add_test(NAME updater_standin_integration
         COMMAND ${CMAKE_SOURCE_DIR}/tests/integration/run-updater-tests $<TARGET_FILE:updater_standin_test>)
set_tests_properties(updater_standin_integration PROPERTIES TIMEOUT 120)
