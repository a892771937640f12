# What the definition compiles in, generated at build time and shared by the
# Linux and the Windows builds: the deployment settings and the embedded web
# build's table.

set(QB_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${QB_GENERATED_DIR})

# --- deployment settings, compiled in from config/settings.json -------------
set(QB_SETTINGS_FILE ${CMAKE_SOURCE_DIR}/config/settings.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QB_SETTINGS_FILE})
file(READ ${QB_SETTINGS_FILE} qb_settings_json)

# Emits one C++ string literal for a setting; a missing key is a configure error.
function(qb_setting_literal name out)
  string(JSON value ERROR_VARIABLE err GET "${qb_settings_json}" ${name})
  if(err)
    message(FATAL_ERROR "config/settings.json: setting \"${name}\" is missing (${err})")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

foreach(name api_host backend_service_domain realtime_host realtime_publishable_key
             login_site_host update_host updater_public_key)
  qb_setting_literal(${name} QB_SETTING_${name})
endforeach()
# The URL scopes are built from these hosts; a stray path or user part would
# quietly refuse every request, so stop here instead.
foreach(name api_host backend_service_domain login_site_host update_host)
  string(JSON value GET "${qb_settings_json}" ${name})
  if(NOT value MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
    message(FATAL_ERROR "config/settings.json: \"${name}\" must be a host name with an optional port, not \"${value}\"")
  endif()
endforeach()
string(JSON qb_updater_key GET "${qb_settings_json}" updater_public_key)
string(LENGTH "${qb_updater_key}" qb_updater_key_length)
if(NOT qb_updater_key_length EQUAL 152)
  message(STATUS "config/settings.json: updater_public_key is not a 152-character minisign key; "
                 "this build cannot verify updates")
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/shell/definition/settings.inc.in
               ${QB_GENERATED_DIR}/deployment_settings.inc @ONLY)

# --- embedded web build --------------------------------------------------------
set(QB_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Web build folder that the host embeds")
set(QB_EMBED_TOOL ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs)
set(QB_EMBEDDED_TABLE ${QB_GENERATED_DIR}/embedded_assets_table.cpp)
find_program(QB_NODE node REQUIRED)
# CONFIGURE_DEPENDS re-globs on every build, so added or removed files are seen.
file(GLOB_RECURSE qb_dist_files CONFIGURE_DEPENDS ${QB_DIST_DIR}/*)
if(NOT EXISTS ${QB_DIST_DIR}/index.html)
  message(FATAL_ERROR "${QB_DIST_DIR}/index.html is missing: build the web app first "
                      "(cd web && npx vite build).")
endif()
add_custom_command(
  OUTPUT ${QB_EMBEDDED_TABLE}
  COMMAND ${QB_NODE} ${QB_EMBED_TOOL} ${QB_DIST_DIR} ${QB_EMBEDDED_TABLE}
  DEPENDS ${QB_EMBED_TOOL} ${qb_dist_files}
  COMMENT "Embedding the web build from ${QB_DIST_DIR}"
  VERBATIM)
