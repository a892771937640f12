# The program's life beside its window: start with the session, the tray icon
# and its menu, idle seconds and the launcher-entry count.
pkg_check_modules(QB_DESKTOP_DEPS REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0 gtk+-3.0 x11 xscrnsaver)

add_library(qb_desktop STATIC
  src/lib/tray.cpp
  src/lib/tray_fallback_icon.cpp
  src/platform/posix/autostart_xdg.cpp
  src/platform/gtk/dbusmenu.cpp
  src/platform/gtk/tray_sni.cpp
  src/platform/gtk/tray_xembed.cpp
  src/platform/gtk/tray_gtk.cpp
  src/platform/gtk/idle_x11.cpp
  src/platform/gtk/launcher_entry_dbus.cpp
  src/shell/services/autostart.cpp
  src/shell/services/tray.cpp)
target_include_directories(qb_desktop PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_desktop PUBLIC qb_shell qb_lib nlohmann_json::nlohmann_json PRIVATE PkgConfig::QB_DESKTOP_DEPS)
target_compile_options(qb_desktop PRIVATE -Wall -Wextra)
target_link_libraries(sorvanehold PRIVATE qb_desktop)

# The update journey's program (e2e/host/update-journey): the same program,
# whose installer start hands the verified installer to the journey's
# installer stand-in; its own launch_installer comes before the libraries'.
add_executable(sorvanehold_update_journey ${qb_program_sources} tests/journey/installer_launcher_standin.cpp)
target_link_libraries(sorvanehold_update_journey PRIVATE qb_shell qb_notification qb_updater qb_desktop
                      PkgConfig::QB_HOST_UI)
target_compile_options(sorvanehold_update_journey PRIVATE -Wall -Wextra)
set_target_properties(sorvanehold_update_journey PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

add_executable(autostart_test tests/autostart_test.cpp)
target_link_libraries(autostart_test PRIVATE qb_desktop GTest::gtest_main PkgConfig::QB_DESKTOP_DEPS)
gtest_discover_tests(autostart_test)

# Against real D-Bus and a real display: a private bus with the test's own
# StatusNotifierWatcher, an XEmbed tray (trayer) and Xvfb's screen saver.
add_executable(desktop_integration_test tests/integration/desktop_test.cpp src/platform/gtk/colour_scheme_gtk.cpp)
target_link_libraries(desktop_integration_test PRIVATE qb_desktop GTest::gtest_main PkgConfig::QB_DESKTOP_DEPS)
add_test(NAME desktop_integration
         COMMAND ${CMAKE_SOURCE_DIR}/tests/integration/run-desktop-tests $<TARGET_FILE:desktop_integration_test>)
set_tests_properties(desktop_integration PROPERTIES TIMEOUT 120)
