# Wayland protocols that no installed package describes, generated from descriptions of our own.
#
# tessaryn_wayland_protocol(<target> <xml>)
#
# Runs wayland-scanner at build time on <xml> (relative to the current source folder, or absolute)
# and adds the result to <target>: the client header "<name>-client-protocol.h", found by a plain
# #include "<name>-client-protocol.h" from the target's sources (and its consumers'), and the
# interface tables as a C source of the target, private to the program. <name> is the XML file's
# name without its extension. The target links libwayland-client itself.
#
# Include this file only where TESSARYN_WAYLAND_SCANNER and the wayland-client package were found
# (tessaryn_wayland_found() tells); the interface tables are C, so including it enables C.

find_program(TESSARYN_WAYLAND_SCANNER wayland-scanner)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)

# Sets <variable> to TRUE when the scanner and the client library are both there.
function(tessaryn_wayland_found variable)
  if(TESSARYN_WAYLAND_SCANNER AND WAYLAND_CLIENT_FOUND)
    set(${variable} TRUE PARENT_SCOPE)
  else()
    set(${variable} FALSE PARENT_SCOPE)
  endif()
endfunction()

tessaryn_wayland_found(_tessaryn_wayland_usable)
if(_tessaryn_wayland_usable)
  enable_language(C)
endif()

function(tessaryn_wayland_protocol target xml)
  tessaryn_wayland_found(usable)
  if(NOT usable)
    message(FATAL_ERROR "tessaryn_wayland_protocol: wayland-scanner or wayland-client is missing")
  endif()
  get_filename_component(xml ${xml} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${xml} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols/${target})
  set(header ${dir}/${name}-client-protocol.h)
  set(code ${dir}/${name}-protocol.c)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TESSARYN_WAYLAND_SCANNER} client-header ${xml} ${header}
    DEPENDS ${xml}
    COMMENT "Generating the Wayland client header of ${name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TESSARYN_WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating the Wayland interface tables of ${name}"
    VERBATIM)
  # Generated C: no precompiled C++ header, no batching, and the warnings are the scanner's.
  set_source_files_properties(${code} PROPERTIES SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE ${header} ${code})
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
