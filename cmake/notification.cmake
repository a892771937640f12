# Desktop notifications for the page (org.freedesktop.Notifications over
# GDBus).
pkg_check_modules(QB_NOTIFY_DEPS REQUIRED IMPORTED_TARGET gio-2.0)

add_library(qb_notification STATIC
  src/base/markup.cpp
  src/platform/gtk/notification_server_dbus.cpp
  src/shell/services/notification_text.cpp
  src/shell/services/desktop_notification_service.cpp)
target_include_directories(qb_notification PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_notification PUBLIC qb_shell nlohmann_json::nlohmann_json PRIVATE PkgConfig::QB_NOTIFY_DEPS)
target_compile_options(qb_notification PRIVATE -Wall -Wextra)

add_executable(notification_text_test tests/notification_text_test.cpp)
target_link_libraries(notification_text_test PRIVATE qb_notification GTest::gtest_main)
gtest_discover_tests(notification_text_test)

add_executable(notification_service_test tests/notification_service_test.cpp)
target_link_libraries(notification_service_test PRIVATE qb_notification GTest::gtest_main)
gtest_discover_tests(notification_service_test)

# Against a notification server of the test's own on a private session bus.
add_executable(notification_dbus_test tests/integration/notification_dbus_test.cpp)
target_link_libraries(notification_dbus_test PRIVATE qb_notification GTest::gtest_main PkgConfig::QB_NOTIFY_DEPS)
add_test(NAME notification_dbus_integration
         COMMAND ${CMAKE_SOURCE_DIR}/tests/integration/run-notification-tests $<TARGET_FILE:notification_dbus_test>)
set_tests_properties(notification_dbus_integration PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The same server as a program, for end-to-end runs of the whole host.
add_executable(qb_notification_server tests/integration/notification_server_main.cpp)
target_link_libraries(qb_notification_server PRIVATE nlohmann_json::nlohmann_json PkgConfig::QB_NOTIFY_DEPS)
