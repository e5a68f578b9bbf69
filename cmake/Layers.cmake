# tessaryn_layer(<target> DIRS <dir>... [FLAT] [EXCLUDE <file>...] LINK <target>... [SOURCES <file>...]
#                [HIDE <target>...] [FORBID <target>...])
#
# Makes one static library from the sources under DIRS (recursively, unless FLAT). Its headers are
# published through a staged include root under the build tree that holds a link per header, with
# the same relative path as in src/ ("Base/Clock.h"). Consumers see a layer's headers only by
# linking it, so an include of a higher layer's header does not compile. A target named by HIDE is
# linked for the layer's own sources only: its headers do not reach the layer's consumers, which
# must link it themselves to include them. A target named by FORBID
# must never be linked by the layer, directly or through another: configuring fails if it is.
function(tessaryn_layer target)
  cmake_parse_arguments(L "FLAT" "" "DIRS;EXCLUDE;LINK;SOURCES;HIDE;FORBID" ${ARGN})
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
  if(L_HIDE)
    target_link_libraries(${target} PRIVATE ${L_HIDE})
  endif()
  if(L_FORBID)
    # Checked once the whole tree is configured, so a link added after this call is caught too.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _tessaryn_forbid ${target} ${L_FORBID})")
  endif()
endfunction()

# Fails when `target` links any of the other arguments, directly or through what it links.
function(_tessaryn_forbid target)
  set(forbidden ${ARGN})
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen "")
  while(queue)
    list(POP_FRONT queue link)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link IN_LIST seen OR NOT TARGET ${link})
      continue()
    endif()
    list(APPEND seen ${link})
    if(link IN_LIST forbidden)
      message(FATAL_ERROR "${target} must not link ${link}, directly or through another library")
    endif()
    get_target_property(next ${link} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
endfunction()
