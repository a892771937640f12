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
set(QB_WIN_WARNINGS -Wall -Wextra)
add_link_options(-static)

# The Win32 services and the platform-neutral pieces they serve.
add_library(qb_win32 STATIC
  src/lib/credentials.cpp
  src/lib/utf16.cpp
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
  src/platform/win32/installer_start_win32.cpp)
target_include_directories(qb_win32 PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qb_win32 PUBLIC qb_win_json advapi32 ole32 oleaut32 shell32 shlwapi user32 gdi32 uuid comdlg32)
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

foreach(suite credentials_win32_test idle_win32_test overlay_win32_test tray_win32_test
              instance_win32_test run_key_win32_test clipboard_win32_test installer_win32_test)
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/win32/${suite}.cpp)
    qb_wine_suite(${suite})
  endif()
endforeach()

# A later start of the program, as the single-instance suite's second process.
add_executable(instance_helper tests/win32/instance_helper.cpp)
target_link_libraries(instance_helper PRIVATE qb_win32)
if(TARGET instance_win32_test)
  add_dependencies(instance_win32_test instance_helper)
endif()

# Stands in for a downloaded installer in the installer suite.
add_executable(installer_standin tests/win32/installer_standin.cpp)
target_link_libraries(installer_standin PRIVATE qb_win32)
if(TARGET installer_win32_test)
  add_dependencies(installer_win32_test installer_standin)
endif()

# The WebView2 window: the SDK's header from the restored package, and its
# loader DLL copied beside the program.
if(NOT EXISTS ${QB_WEBVIEW2_SDK}/build/native/include/WebView2.h)
  message(FATAL_ERROR "QB_WEBVIEW2_SDK must name the restored Microsoft.Web.WebView2 package "
                      "(-DQB_WEBVIEW2_SDK=\"$(scripts/webview2-sdk)\")")
endif()
add_library(qb_win32_window STATIC
  src/platform/win32/main_loop_win32.cpp
  src/platform/win32/page_channel_win32.cpp
  src/platform/win32/webview2_runtime_win32.cpp
  src/platform/win32/main_window_webview2.cpp)
target_include_directories(qb_win32_window SYSTEM PUBLIC ${QB_WEBVIEW2_SDK}/build/native/include)
target_link_libraries(qb_win32_window PUBLIC qb_win32)
target_compile_options(qb_win32_window PRIVATE ${QB_WIN_WARNINGS})
configure_file(${QB_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll ${CMAKE_BINARY_DIR}/WebView2Loader.dll COPYONLY)
