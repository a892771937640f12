# The desktop host: the shell runtime (bridge, services, platform window) and
# the executable build/sorvanehold.
pkg_check_modules(QB_HOST_UI REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
pkg_check_modules(QB_HOST_NET REQUIRED IMPORTED_TARGET libcurl glib-2.0 gio-2.0)
find_package(Threads REQUIRED)

# Everything that needs no display: the bridge, the services and the OS helpers.
add_library(qb_shell STATIC
  src/shell/bridge.cpp
  src/shell/internals_script.cpp
  src/shell/json_text.cpp
  src/shell/worker_pool.cpp
  src/shell/services/shell_service.cpp
  src/shell/services/deep_link.cpp
  src/shell/services/event.cpp
  src/shell/services/http.cpp
  src/shell/services/http_bodies.cpp
  src/shell/services/http_transfer.cpp
  src/shell/services/opener.cpp
  src/shell/services/process.cpp
  src/shell/services/single_instance_socket.cpp
  src/shell/services/window.cpp
  src/shell/services/window_state.cpp
  src/platform/gtk/main_loop_glib.cpp
  src/platform/posix/big_stack_thread.cpp
  src/platform/posix/local_socket.cpp
  src/platform/posix/paths.cpp
  src/platform/posix/relaunch.cpp
  src/platform/posix/browser_xdg.cpp
  src/platform/posix/spawn.cpp)
target_include_directories(qb_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_shell PUBLIC qb_definition qb_updater_core qb_lib nlohmann_json::nlohmann_json Threads::Threads
                      PRIVATE PkgConfig::QB_HOST_NET)
target_compile_options(qb_shell PRIVATE -Wall -Wextra)

set(qb_program_sources
  src/main.cpp
  src/shell/app.cpp
  src/shell/startup.cpp
  src/platform/gtk/main_window_gtk.cpp src/platform/gtk/colour_scheme_gtk.cpp
  src/platform/gtk/web_view_guard.cpp)
add_executable(sorvanehold ${qb_program_sources})
target_link_libraries(sorvanehold PRIVATE qb_shell qb_notification qb_updater PkgConfig::QB_HOST_UI)
target_compile_options(sorvanehold PRIVATE -Wall -Wextra)
set_target_properties(sorvanehold PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

foreach(suite bridge bridge_sender secret_wipe services http http_limits main_loop window_state single_instance internals_script startup process)
  add_executable(shell_${suite}_test tests/shell_${suite}_test.cpp)
  target_link_libraries(shell_${suite}_test PRIVATE qb_shell GTest::gtest_main PkgConfig::QB_HOST_NET)
  gtest_discover_tests(shell_${suite}_test)
endforeach()
target_compile_definitions(shell_internals_script_test PRIVATE QB_NODE="${QB_NODE}")
# The Windows window's message channel is plain script text: it runs here too.
target_sources(shell_internals_script_test PRIVATE src/platform/win32/page_channel_win32.cpp)

# The real window and web view; skips itself when there is no display.
add_executable(shell_window_gtk_test tests/shell_window_gtk_test.cpp src/platform/gtk/main_window_gtk.cpp src/platform/gtk/colour_scheme_gtk.cpp
               src/platform/gtk/web_view_guard.cpp)
target_link_libraries(shell_window_gtk_test PRIVATE qb_shell GTest::gtest_main PkgConfig::QB_HOST_UI)
gtest_discover_tests(shell_window_gtk_test)
add_executable(shell_window_guard_test tests/shell_window_guard_test.cpp src/platform/gtk/main_window_gtk.cpp src/platform/gtk/colour_scheme_gtk.cpp
               src/platform/gtk/web_view_guard.cpp)
target_link_libraries(shell_window_guard_test PRIVATE qb_shell GTest::gtest_main PkgConfig::QB_HOST_UI)
gtest_discover_tests(shell_window_guard_test)

# A start-up that cannot open its window ends with 101 and one line on stderr.
add_test(NAME shell_startup_failure_exit_code
         COMMAND sh -c "dir=$(mktemp -d) && env -u DISPLAY -u WAYLAND_DISPLAY HOME=$dir XDG_RUNTIME_DIR=$dir \
                        \"$1\" 2>$dir/err; rc=$?; lines=$(wc -l <$dir/err); cat $dir/err; rm -rf $dir; \
                        [ $rc -eq 101 ] && [ $lines -eq 1 ]" sh $<TARGET_FILE:sorvanehold>)

# Benchmarks (run by bench/host-startup, bench/host-roundtrip and bench/host-fetch, never by ctest).
add_executable(qb_bench_minimal_webview bench/host/minimal_webview.cpp)
target_link_libraries(qb_bench_minimal_webview PRIVATE PkgConfig::QB_HOST_UI)
add_executable(qb_bench_roundtrip bench/host/roundtrip.cpp src/platform/gtk/main_window_gtk.cpp src/platform/gtk/colour_scheme_gtk.cpp
               src/platform/gtk/web_view_guard.cpp)
target_link_libraries(qb_bench_roundtrip PRIVATE qb_shell PkgConfig::QB_HOST_UI)
pkg_check_modules(QB_BENCH_X11 REQUIRED IMPORTED_TARGET x11)
add_executable(qb_bench_first_paint bench/host/first_paint.cpp)
target_link_libraries(qb_bench_first_paint PRIVATE PkgConfig::QB_BENCH_X11)
add_executable(qb_bench_fetch bench/host/fetch.cpp)
target_link_libraries(qb_bench_fetch PRIVATE qb_shell)

# A later start while the running instance does not acknowledge ends non-zero, never runs.
add_test(NAME shell_second_start_while_stuck
         COMMAND ${CMAKE_SOURCE_DIR}/tests/integration/second-start-stuck $<TARGET_FILE:sorvanehold>)
set_tests_properties(shell_second_start_while_stuck PROPERTIES TIMEOUT 60)
