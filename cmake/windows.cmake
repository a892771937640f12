# The Windows program and its tests, cross-compiled with mingw-w64
# (cmake/mingw-w64-x86_64.cmake); the tests run under Wine.

# GoogleTest from Debian's sources, linked statically like everything here,
# so no mingw runtime DLL is needed beside a program.
set(QB_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
if(NOT EXISTS ${QB_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "${QB_GOOGLETEST_SOURCE} is missing: install Debian's googletest package (scripts/setup)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QB_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
enable_language(RC)

# nlohmann-json is header-only; the include path holds nothing but it, never
# the host's whole include folder.
set(QB_WIN_INCLUDE ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QB_WIN_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${QB_WIN_INCLUDE}/nlohmann SYMBOLIC)
# WebView2.h asks for "EventToken.h"; mingw-w64 names it eventtoken.h.
file(WRITE ${QB_WIN_INCLUDE}/EventToken.h "#include <eventtoken.h>\n")
add_library(qb_win_json INTERFACE)
target_include_directories(qb_win_json SYSTEM INTERFACE ${QB_WIN_INCLUDE})

# The WebView2 SDK package folder, restored outside the repository by
# scripts/webview2-sdk; never part of the repository.
set(QB_WEBVIEW2_SDK "" CACHE PATH "The Microsoft.Web.WebView2 package folder (scripts/webview2-sdk prints it)")

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
set(QB_WIN_WARNINGS -Wall -Wextra -Werror)
add_link_options(-static)

# The Win32 services and the platform-neutral pieces they serve.
add_library(qb_win32 STATIC
  src/lib/credentials.cpp
  src/base/utf8.cpp
  src/platform/win32/text_win32.cpp
  src/platform/win32/secret_store_wincred.cpp
  src/platform/win32/idle_win32.cpp
  src/platform/win32/icon_win32.cpp
  src/platform/win32/taskbar_overlay_win32.cpp
  src/platform/win32/tray_win32.cpp
  src/platform/win32/instance_pipe_win32.cpp
  src/platform/win32/run_key_win32.cpp
  src/platform/win32/clipboard_win32.cpp
  src/platform/win32/save_dialog_win32.cpp
  src/platform/win32/browser_win32.cpp
  src/platform/win32/installer_start_win32.cpp
  src/shell/services/updater/installer_command.cpp)
target_include_directories(qb_win32 PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_win32 PUBLIC qb_win_json advapi32 ole32 oleaut32 shell32 shlwapi user32 gdi32 uuid comdlg32
                      windowscodecs)
target_compile_options(qb_win32 PRIVATE ${QB_WIN_WARNINGS})

# Each suite runs under Wine; ctest discovers the cases when it starts, so
# building needs no Wine.
function(qb_wine_suite name)
  add_executable(${name} tests/win32/${name}.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE qb_win32 GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${QB_WIN_WARNINGS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 120 LABELS wine)
endfunction()

foreach(suite credentials_win32_test idle_win32_test tray_win32_test
              instance_win32_test run_key_win32_test clipboard_win32_test installer_win32_test
              browser_win32_test)
  qb_wine_suite(${suite})
endforeach()

# A later start of the program, as the single-instance suite's second process.
add_executable(instance_helper tests/win32/instance_helper.cpp)
target_link_libraries(instance_helper PRIVATE qb_win32)
target_compile_options(instance_helper PRIVATE ${QB_WIN_WARNINGS})
add_dependencies(instance_win32_test instance_helper)

# Stands in for a downloaded installer in the installer suite.
add_executable(installer_standin tests/win32/installer_standin.cpp)
target_link_libraries(installer_standin PRIVATE qb_win32)
target_compile_options(installer_standin PRIVATE ${QB_WIN_WARNINGS})
add_dependencies(installer_win32_test installer_standin)
add_dependencies(browser_win32_test installer_standin)

# The WebView2 window: the SDK's header from the restored package, and its
# loader DLL copied beside the program.
if(NOT EXISTS ${QB_WEBVIEW2_SDK}/build/native/include/WebView2.h)
  message(FATAL_ERROR "QB_WEBVIEW2_SDK must name the restored Microsoft.Web.WebView2 package "
                      "(-DQB_WEBVIEW2_SDK=\"$(scripts/webview2-sdk)\")")
endif()
add_library(qb_win32_window STATIC
  src/platform/win32/main_loop_win32.cpp
  src/platform/win32/page_channel_win32.cpp
  src/platform/win32/edge_runtime_win32.cpp
  src/platform/win32/main_window_webview2.cpp)
target_include_directories(qb_win32_window SYSTEM PUBLIC ${QB_WEBVIEW2_SDK}/build/native/include)
target_link_libraries(qb_win32_window PUBLIC qb_win32)
target_compile_options(qb_win32_window PRIVATE ${QB_WIN_WARNINGS})
configure_file(${QB_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll ${CMAKE_BINARY_DIR}/WebView2Loader.dll COPYONLY)

# --- the Windows program -------------------------------------------------------
# Debian's sources of what Debian builds no mingw package of (scripts/windows-sources).
set(QB_WIN_SOURCES "" CACHE PATH "The folder scripts/windows-sources prints")
foreach(package brotli curl libpng1.6)
  if(NOT EXISTS ${QB_WIN_SOURCES}/${package}/.unpacked)
    message(FATAL_ERROR "QB_WIN_SOURCES must name the unpacked Debian sources "
                        "(-DQB_WIN_SOURCES=\"$(scripts/windows-sources)\"); ${package} is missing")
  endif()
endforeach()

file(GLOB qb_brotli_sources ${QB_WIN_SOURCES}/brotli/c/common/*.c ${QB_WIN_SOURCES}/brotli/c/dec/*.c)
add_library(qb_win_brotli STATIC ${qb_brotli_sources})
target_include_directories(qb_win_brotli SYSTEM PUBLIC ${QB_WIN_SOURCES}/brotli/c/include)

find_package(ZLIB REQUIRED)  # Debian's libz-mingw-w64-dev
set(PNG_SHARED OFF CACHE BOOL "" FORCE)
set(PNG_TESTS OFF CACHE BOOL "" FORCE)
set(PNG_EXECUTABLES OFF CACHE BOOL "" FORCE)
set(SKIP_INSTALL_ALL ON CACHE BOOL "" FORCE)
add_subdirectory(${QB_WIN_SOURCES}/libpng1.6 ${CMAKE_BINARY_DIR}/libpng EXCLUDE_FROM_ALL)
add_library(qb_win_png INTERFACE)
target_include_directories(qb_win_png SYSTEM INTERFACE ${QB_WIN_SOURCES}/libpng1.6 ${CMAKE_BINARY_DIR}/libpng)
target_link_libraries(qb_win_png INTERFACE png_static ZLIB::ZLIB)

# The overlay suite draws the unread mark's own badge, decoded with libpng.
qb_wine_suite(overlay_win32_test src/base/image_decode.cpp src/lib/unread_badge_icon.cpp)
target_link_libraries(overlay_win32_test PRIVATE qb_win_png)

# libcurl with Schannel: the system's TLS and its certificate store.
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(BUILD_CURL_EXE OFF CACHE BOOL "" FORCE)
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
set(CURL_USE_SCHANNEL ON CACHE BOOL "" FORCE)
set(CURL_USE_OPENSSL OFF CACHE BOOL "" FORCE)
set(CURL_USE_LIBPSL OFF CACHE BOOL "" FORCE)
set(CURL_USE_LIBSSH2 OFF CACHE BOOL "" FORCE)
set(USE_LIBIDN2 OFF CACHE BOOL "" FORCE)
set(USE_NGHTTP2 OFF CACHE BOOL "" FORCE)
set(CURL_BROTLI OFF CACHE BOOL "" FORCE)
set(CURL_ZSTD OFF CACHE BOOL "" FORCE)
set(CURL_DISABLE_LDAP ON CACHE BOOL "" FORCE)
set(HTTP_ONLY ON CACHE BOOL "" FORCE)
set(ENABLE_MANUAL OFF CACHE BOOL "" FORCE)
set(ENABLE_UNICODE ON CACHE BOOL "" FORCE)
add_subdirectory(${QB_WIN_SOURCES}/curl ${CMAKE_BINARY_DIR}/curl EXCLUDE_FROM_ALL)

# The definition, as on Linux, with the embedded web build.
find_program(QB_NODE node REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/definition-generated.cmake)
add_library(qb_win_definition STATIC
  src/shell/definition/app_config.cpp
  src/shell/definition/permission_manifests.cpp
  src/shell/definition/capabilities.cpp
  src/shell/definition/application_context.cpp
  src/shell/definition/default_window_icon.cpp
  src/base/url_match.cpp
  src/shell/definition/authority.cpp
  src/shell/definition/assets.cpp
  ${QB_EMBEDDED_TABLE})
target_include_directories(qb_win_definition PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${QB_GENERATED_DIR})
target_link_libraries(qb_win_definition PUBLIC qb_win_json PRIVATE qb_win_brotli)
target_compile_options(qb_win_definition PRIVATE ${QB_WIN_WARNINGS})

# The host: the platform-neutral core with the Win32 layer.
add_executable(sorvanehold WIN32
  src/main.cpp
  src/base/command.cpp
  src/base/image_decode.cpp
  src/lib/dispatch.cpp
  src/lib/image_save.cpp
  src/lib/show_main_window.cpp
  src/lib/unread_badge_icon.cpp
  src/lib/unread_mark.cpp
  src/base/url_parse.cpp
  src/base/json_text.cpp
  src/shell/single_instance/instance_socket.cpp
  src/shell/single_instance/second_start.cpp
  src/shell/app.cpp
  src/shell/startup.cpp
  src/shell/bridge.cpp
  src/shell/internals_script.cpp
  src/shell/worker_pool.cpp
  src/shell/services/autostart.cpp
  src/shell/services/base64.cpp
  src/shell/services/deep_link.cpp
  src/shell/services/desktop_notification_service.cpp
  src/shell/services/event.cpp
  src/shell/services/http.cpp
  src/shell/services/http_bodies.cpp
  src/shell/services/http_transfer.cpp
  src/shell/services/notification_text.cpp
  src/shell/services/opener.cpp
  src/shell/services/shell_service.cpp
  src/shell/services/window.cpp
  src/shell/services/window_state.cpp
  src/base/markup.cpp
  src/platform/win32/autostart_run_key.cpp
  src/platform/win32/big_stack_thread_win32.cpp
  src/platform/win32/local_socket_win32.cpp
  src/platform/win32/notification_server_win32.cpp
  src/platform/win32/notification_tray_win32.cpp
  src/platform/win32/paths_win32.cpp
  src/platform/win32/spawn_win32.cpp
  src/platform/win32/installer_launcher_win32.cpp
  src/platform/win32/relaunch_win32.cpp
  src/platform/win32/replace_file_win32.cpp
  src/platform/win32/save_image_dialog_win32.cpp
  src/platform/win32/tray_platform_win32.cpp
  src/lib/tray.cpp
  src/lib/tray_fallback_icon.cpp
  src/shell/services/tray.cpp
  src/shell/services/process.cpp
  src/shell/services/updater/installer_content.cpp
  src/shell/services/updater/manifest.cpp
  src/shell/services/updater/minisign.cpp
  src/shell/services/updater/rfc3339.cpp
  src/shell/services/updater/semver.cpp
  src/shell/services/updater/signature_primitives_gcrypt.cpp
  src/shell/services/updater/updater_service.cpp
  src/shell/services/updater/update_fetch_curl.cpp
  src/platform/win32/sorvanehold.rc)
# Debian's libgcrypt-mingw-w64-dev checks the update signatures.
find_library(QB_GCRYPT NAMES libgcrypt.a REQUIRED)
find_library(QB_GPG_ERROR NAMES libgpg-error.a REQUIRED)
qb_wine_suite(signature_gcrypt_win32_test src/shell/services/updater/signature_primitives_gcrypt.cpp)
target_link_libraries(signature_gcrypt_win32_test PRIVATE ${QB_GCRYPT} ${QB_GPG_ERROR} ws2_32)
target_link_libraries(sorvanehold PRIVATE qb_win_definition qb_win32_window qb_win_png CURL::libcurl
                      ${QB_GCRYPT} ${QB_GPG_ERROR} ws2_32)
target_compile_options(sorvanehold PRIVATE ${QB_WIN_WARNINGS})

# The save dialog driven through its controls, and the file written after it.
qb_wine_suite(save_dialog_win32_test src/platform/win32/save_image_dialog_win32.cpp
              src/platform/win32/main_loop_win32.cpp src/platform/win32/replace_file_win32.cpp)

# The program's manifest and its folders; the suite carries the same manifest.
qb_wine_suite(paths_win32_test src/platform/win32/paths_win32.cpp src/shell/services/window_state.cpp
              src/shell/services/shell_service.cpp src/base/command.cpp src/platform/win32/sorvanehold.rc)
add_dependencies(paths_win32_test sorvanehold)

# Wine has no WebView2 runtime: the program's start-up ends as a start-up
# failure does, with 101 and one line on standard error naming the runtime.
add_test(NAME windows_startup_without_webview2_runtime
         COMMAND sh -c "dir=$(mktemp -d) && wine \"$1\" 2>\"$dir/err\"; rc=$?; cat \"$dir/err\"; \
                        lines=$(grep -c . \"$dir/err\"); named=$(grep -c 'WebView2 Runtime is not installed' \"$dir/err\"); \
                        rm -rf \"$dir\"; [ $rc -eq 101 ] && [ $lines -eq 1 ] && [ $named -eq 1 ]" sh $<TARGET_FILE:sorvanehold>)
set_tests_properties(windows_startup_without_webview2_runtime PROPERTIES TIMEOUT 120 LABELS wine)

# Debian's sources are built as they come; their warnings are not ours.
foreach(third_party libcurl png_static qb_win_brotli)
  target_compile_options(${third_party} PRIVATE -w)
endforeach()
