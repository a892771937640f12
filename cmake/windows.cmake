# What the Windows program and its tests build with, cross-compiled with mingw-w64
# (cmake/mingw-w64-x86_64.cmake): GoogleTest, the WebView2 SDK, and Debian's sources
# of what Debian builds no mingw package of. The program itself and its libraries
# come from the same src/*/CMakeLists.txt as on Linux; tests/win32 holds the suites
# that run under Wine.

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

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
add_link_options(-static)

# nlohmann-json is header-only; the include path holds nothing but it, never
# the host's whole include folder.
set(QB_WIN_INCLUDE ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QB_WIN_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${QB_WIN_INCLUDE}/nlohmann SYMBOLIC)
# WebView2.h asks for "EventToken.h"; mingw-w64 names it eventtoken.h. Written only when its
# text changes: a new time at every configure would rebuild all that includes WebView2.h.
file(CONFIGURE OUTPUT ${QB_WIN_INCLUDE}/EventToken.h CONTENT "#include <eventtoken.h>\n" @ONLY)
add_library(qb_json INTERFACE)
target_include_directories(qb_json SYSTEM INTERFACE ${QB_WIN_INCLUDE})

# The WebView2 window: the SDK's header from the package folder restored outside
# the repository by scripts/webview2-sdk, and its loader DLL copied beside the program.
set(QB_WEBVIEW2_SDK "" CACHE PATH "The Microsoft.Web.WebView2 package folder (scripts/webview2-sdk prints it)")
if(NOT EXISTS ${QB_WEBVIEW2_SDK}/build/native/include/WebView2.h)
  message(FATAL_ERROR "QB_WEBVIEW2_SDK must name the restored Microsoft.Web.WebView2 package "
                      "(-DQB_WEBVIEW2_SDK=\"$(scripts/webview2-sdk)\")")
endif()
add_library(qb_webview2 INTERFACE)
target_include_directories(qb_webview2 SYSTEM INTERFACE ${QB_WEBVIEW2_SDK}/build/native/include ${QB_WIN_INCLUDE})
configure_file(${QB_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll ${CMAKE_BINARY_DIR}/WebView2Loader.dll COPYONLY)

# Debian's sources of what Debian builds no mingw package of (scripts/windows-sources).
set(QB_WIN_SOURCES "" CACHE PATH "The folder scripts/windows-sources prints")
foreach(package brotli curl libpng1.6 libsodium)
  if(NOT EXISTS ${QB_WIN_SOURCES}/${package}/.unpacked)
    message(FATAL_ERROR "QB_WIN_SOURCES must name the unpacked Debian sources "
                        "(-DQB_WIN_SOURCES=\"$(scripts/windows-sources)\"); ${package} is missing")
  endif()
endforeach()

file(GLOB qb_brotli_sources ${QB_WIN_SOURCES}/brotli/c/common/*.c ${QB_WIN_SOURCES}/brotli/c/dec/*.c)
add_library(qb_win_brotli STATIC ${qb_brotli_sources})
target_include_directories(qb_win_brotli SYSTEM PUBLIC ${QB_WIN_SOURCES}/brotli/c/include)
add_library(qb_brotli INTERFACE)
target_link_libraries(qb_brotli INTERFACE qb_win_brotli)

find_package(ZLIB REQUIRED)  # Debian's libz-mingw-w64-dev
add_library(qb_zlib INTERFACE)
target_link_libraries(qb_zlib INTERFACE ZLIB::ZLIB)
set(PNG_SHARED OFF CACHE BOOL "" FORCE)
set(PNG_TESTS OFF CACHE BOOL "" FORCE)
set(PNG_EXECUTABLES OFF CACHE BOOL "" FORCE)
set(SKIP_INSTALL_ALL ON CACHE BOOL "" FORCE)
add_subdirectory(${QB_WIN_SOURCES}/libpng1.6 ${CMAKE_BINARY_DIR}/libpng EXCLUDE_FROM_ALL)
add_library(qb_png INTERFACE)
target_include_directories(qb_png SYSTEM INTERFACE ${QB_WIN_SOURCES}/libpng1.6 ${CMAKE_BINARY_DIR}/libpng)
target_link_libraries(qb_png INTERFACE png_static ZLIB::ZLIB)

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
add_library(qb_curl INTERFACE)
target_link_libraries(qb_curl INTERFACE CURL::libcurl)

# libsodium checks the update signatures, as on Linux. Its portable C code only:
# what its configure script would find for this target, without the CPU-specific
# variants (they compile to nothing without their HAVE_* switches).
set(qb_sodium_root ${QB_WIN_SOURCES}/libsodium/src/libsodium)
file(GLOB_RECURSE qb_sodium_sources ${qb_sodium_root}/*.c)
# version.h is the one header configure writes; its numbers come from configure.ac.
file(READ ${QB_WIN_SOURCES}/libsodium/configure.ac qb_sodium_configure)
string(REGEX MATCH "AC_INIT\\(\\[libsodium\\],\\[([0-9.]+)\\]" _ "${qb_sodium_configure}")
set(VERSION ${CMAKE_MATCH_1})
string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MAJOR=([0-9]+)" _ "${qb_sodium_configure}")
set(SODIUM_LIBRARY_VERSION_MAJOR ${CMAKE_MATCH_1})
string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MINOR=([0-9]+)" _ "${qb_sodium_configure}")
set(SODIUM_LIBRARY_VERSION_MINOR ${CMAKE_MATCH_1})
set(SODIUM_LIBRARY_MINIMAL_DEF "")
if(NOT VERSION OR NOT SODIUM_LIBRARY_VERSION_MAJOR OR NOT SODIUM_LIBRARY_VERSION_MINOR)
  message(FATAL_ERROR "libsodium's version is not readable from ${QB_WIN_SOURCES}/libsodium/configure.ac")
endif()
# The headers are copied so that version.h sits beside the ones it includes.
set(qb_sodium_include ${CMAKE_BINARY_DIR}/libsodium-include)
file(COPY ${qb_sodium_root}/include/ DESTINATION ${qb_sodium_include} PATTERN "*.in" EXCLUDE)
configure_file(${qb_sodium_root}/include/sodium/version.h.in ${qb_sodium_include}/sodium/version.h @ONLY)
add_library(qb_win_sodium STATIC ${qb_sodium_sources})
target_include_directories(qb_win_sodium SYSTEM PUBLIC ${qb_sodium_include})
target_include_directories(qb_win_sodium PRIVATE ${qb_sodium_include}/sodium)
target_compile_definitions(qb_win_sodium PUBLIC SODIUM_STATIC=1)
target_compile_definitions(qb_win_sodium PRIVATE CONFIGURED=1 NATIVE_LITTLE_ENDIAN=1 HAVE_TI_MODE=1)
target_link_libraries(qb_win_sodium PRIVATE advapi32)
add_library(qb_signature INTERFACE)
target_link_libraries(qb_signature INTERFACE qb_win_sodium)

# Debian's sources are built as they come; their warnings are not ours.
foreach(third_party libcurl png_static qb_win_brotli qb_win_sodium)
  target_compile_options(${third_party} PRIVATE -w)
endforeach()
