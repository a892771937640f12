# Code for a Wayland protocol, generated from the XML description that a Debian package installs:
# qb_wayland_protocol(STEM XML PACKAGE OUT_VAR) appends STEM-client-protocol.h,
# STEM-server-protocol.h and STEM-protocol.c to the list OUT_VAR. They go outside build/src, so
# that the linters take them for what they are: not ours.
find_program(QB_WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(QB_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
set(QB_WAYLAND_GENERATED ${CMAKE_BINARY_DIR}/generated/wayland)

function(qb_wayland_protocol stem xml package out_var)
  if(NOT EXISTS "${xml}")
    message(FATAL_ERROR "The Wayland protocol ${stem} is missing (${xml}): install the Debian package ${package} "
                        "(scripts/setup installs scripts/apt-packages.txt).")
  endif()
  set(client ${QB_WAYLAND_GENERATED}/${stem}-client-protocol.h)
  set(server ${QB_WAYLAND_GENERATED}/${stem}-server-protocol.h)
  set(code ${QB_WAYLAND_GENERATED}/${stem}-protocol.c)
  add_custom_command(OUTPUT ${client} ${server} ${code}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${QB_WAYLAND_GENERATED}
                     COMMAND ${QB_WAYLAND_SCANNER} client-header ${xml} ${client}
                     COMMAND ${QB_WAYLAND_SCANNER} server-header ${xml} ${server}
                     COMMAND ${QB_WAYLAND_SCANNER} private-code ${xml} ${code}
                     DEPENDS ${xml} VERBATIM)
  set(${out_var} ${${out_var}} ${client} ${server} ${code} PARENT_SCOPE)
endfunction()
