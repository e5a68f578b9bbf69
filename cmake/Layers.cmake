# tessaryn_layer(<target> DIRS <dir>... [FLAT] [EXCLUDE <file>...] LINK <target>... [SOURCES <file>...])
#
# Makes one static library from the sources under DIRS (recursively, unless FLAT). Its headers are
# published through a staged include root under the build tree that holds a link per header, with
# the same relative path as in src/ ("Base/Clock.h"). Consumers see a layer's headers only by
# linking it, so an include of a higher layer's header does not compile.
function(tessaryn_layer target)
  cmake_parse_arguments(L "FLAT" "" "DIRS;EXCLUDE;LINK;SOURCES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(sources "")
  foreach(dir IN LISTS L_DIRS)
    if(L_FLAT)
      file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    endif()
    list(APPEND sources ${found})
  endforeach()
  foreach(name IN LISTS L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${name}$")
  endforeach()

  # Rebuild the staged root from scratch so a header that moved or went away is gone from it too.
  file(REMOVE_RECURSE ${root})
  foreach(file IN LISTS sources)
    if(file MATCHES "\\.h$")
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${file})
      get_filename_component(parent ${root}/${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${file} ${root}/${rel} SYMBOLIC)
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root})

  add_library(${target} STATIC ${sources} ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC tessaryn_options ${L_LINK})
endfunction()
