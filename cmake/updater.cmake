# The updater: manifest, versions, dates, minisign signatures and installer
# handling as the platform-neutral library qb_updater_core; the service with
# its HTTPS transfers on top of it.
pkg_check_modules(QB_UPDATER_DEPS REQUIRED IMPORTED_TARGET libsodium zlib)

add_library(qb_updater_core STATIC
  src/shell/services/updater/installer_command.cpp
  src/shell/services/updater/installer_content.cpp)
target_include_directories(qb_updater_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_updater_core PUBLIC nlohmann_json::nlohmann_json PkgConfig::QB_UPDATER_DEPS)
target_compile_options(qb_updater_core PRIVATE -Wall -Wextra)

foreach(suite installer)
  add_executable(updater_${suite}_test tests/updater_${suite}_test.cpp)
  target_link_libraries(updater_${suite}_test PRIVATE qb_updater_core GTest::gtest_main)
  gtest_discover_tests(updater_${suite}_test)
endforeach()
