# The native commands, the second-instance hand-off and their platform parts.
pkg_check_modules(QB_LIB_DEPS REQUIRED IMPORTED_TARGET libpng libsecret-1 gtk+-3.0)

add_library(qb_lib STATIC
  src/base/command.cpp
  src/lib/credentials.cpp
  src/lib/dispatch.cpp
  src/lib/image_save.cpp
  src/lib/show_main_window.cpp
  src/lib/unread_badge_icon.cpp
  src/lib/unread_mark.cpp
  src/base/url_parse.cpp
  src/base/utf8.cpp
  src/single_instance.cpp
  src/base/image_decode.cpp
  src/platform/gtk/clipboard_gtk.cpp
  src/platform/gtk/save_dialog_gtk.cpp
  src/platform/posix/replace_file.cpp
  src/platform/gtk/secret_store_libsecret.cpp
)
target_include_directories(qb_lib PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_lib PUBLIC nlohmann_json::nlohmann_json PRIVATE PkgConfig::QB_LIB_DEPS)
target_compile_options(qb_lib PRIVATE -Wall -Wextra)

foreach(suite command utf8)
  add_executable(base_${suite}_test tests/base_${suite}_test.cpp)
  target_link_libraries(base_${suite}_test PRIVATE qb_lib GTest::gtest_main)
  gtest_discover_tests(base_${suite}_test)
endforeach()

foreach(suite dispatch credentials unread_mark image_decode single_instance)
  add_executable(lib_${suite}_test tests/lib_${suite}_test.cpp)
  target_link_libraries(lib_${suite}_test PRIVATE qb_lib GTest::gtest_main PkgConfig::QB_LIB_DEPS)
  gtest_discover_tests(lib_${suite}_test)
endforeach()

# The credential commands against a real Secret Service. The runner brings
# its own session bus and keyring, so this needs no desktop session.
add_executable(keyring_test tests/integration/keyring_test.cpp)
target_link_libraries(keyring_test PRIVATE qb_lib GTest::gtest_main PkgConfig::QB_LIB_DEPS)
add_test(NAME keyring_integration
         COMMAND ${CMAKE_SOURCE_DIR}/tests/integration/run-keyring-tests $<TARGET_FILE:keyring_test>)
set_tests_properties(keyring_integration PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
add_test(NAME keyring_without_session_bus
         COMMAND ${CMAKE_COMMAND} -E env --unset=DBUS_SESSION_BUS_ADDRESS --unset=DISPLAY
                 --unset=WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent QB_KEYRING_NO_BUS=1
                 $<TARGET_FILE:keyring_test> --gtest_filter=NoSessionBus.*)
set_tests_properties(keyring_without_session_bus PROPERTIES TIMEOUT 60)

# The GTK clipboard needs a display; xvfb-run gives the test its own.
add_executable(clipboard_test tests/integration/clipboard_test.cpp)
target_link_libraries(clipboard_test PRIVATE qb_lib GTest::gtest_main PkgConfig::QB_LIB_DEPS)
add_test(NAME clipboard_integration
         COMMAND sh -c "command -v xvfb-run >/dev/null || exit 77; exec xvfb-run -a \"$0\"" $<TARGET_FILE:clipboard_test>)
set_tests_properties(clipboard_integration PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The real GTK save dialog under a display of its own.
add_executable(save_dialog_test tests/integration/save_dialog_test.cpp)
target_include_directories(save_dialog_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(save_dialog_test PRIVATE qb_lib GTest::gtest_main PkgConfig::QB_LIB_DEPS)
add_test(NAME save_dialog_integration
         COMMAND sh -c "command -v xvfb-run >/dev/null || { echo 'xvfb-run is missing' >&2; exit 1; }; exec xvfb-run -a \"$0\"" $<TARGET_FILE:save_dialog_test>)
set_tests_properties(save_dialog_integration PROPERTIES TIMEOUT 120)
