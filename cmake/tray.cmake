# The program's life beside its window: start with the session, the tray icon
# and its menu, idle seconds and the launcher-entry count.
pkg_check_modules(QB_DESKTOP_DEPS REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)

add_library(qb_desktop STATIC
  src/platform/posix/autostart_xdg.cpp
  src/shell/services/autostart.cpp)
target_include_directories(qb_desktop PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_desktop PUBLIC qb_shell nlohmann_json::nlohmann_json PRIVATE PkgConfig::QB_DESKTOP_DEPS)
target_compile_options(qb_desktop PRIVATE -Wall -Wextra)
target_link_libraries(sorvanehold PRIVATE qb_desktop)

add_executable(autostart_test tests/autostart_test.cpp)
target_link_libraries(autostart_test PRIVATE qb_desktop GTest::gtest_main PkgConfig::QB_DESKTOP_DEPS)
gtest_discover_tests(autostart_test)
