# Batched ("unity") compiles: each target's C++ sources are compiled a few at a time as one
# generated file that includes them, which saves parsing the same Qt and test headers and emitting
# the same inline code once per source.
#
# CMake's own unity build names each source by its absolute path, so a clone in another folder
# would miss the compiler cache on every batch; the batches here include their sources by a path
# relative to themselves instead, which the cache sees the same in every clone.
#
# tessaryn_unity(<target>...) batches the targets' sources. Call it at the end of the directory
# that made the targets, after every source property is set there: a source with compile
# properties of its own (definitions, options, no precompiled header) is compiled alone, and so
# is one marked TESSARYN_UNITY_SKIP: mark a source that a target outside the batching shares,
# since a batched source stops compiling on its own in every target of the directory.
option(TESSARYN_UNITY "Compile sources in batches" ON)
set(TESSARYN_UNITY_BATCH 8 CACHE STRING "Sources per batched compile")

function(tessaryn_unity)
  if(NOT TESSARYN_UNITY)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(batchable "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "_autogen/")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      set(alone FALSE)
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                       SKIP_PRECOMPILE_HEADERS TESSARYN_UNITY_SKIP GENERATED)
        get_source_file_property(value ${path} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      if(NOT alone)
        list(APPEND batchable ${path})
      endif()
    endforeach()
    list(SORT batchable)
    list(LENGTH batchable count)
    if(count LESS 2)
      continue()
    endif()

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
    set(index 0)
    set(batch_files "")
    set(content "")
    set(in_batch 0)
    foreach(path IN LISTS batchable)
      file(RELATIVE_PATH rel ${dir} ${path})
      string(APPEND content "#include \"${rel}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL TESSARYN_UNITY_BATCH)
        file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${content}" @ONLY)
        list(APPEND batch_files ${dir}/batch_${index}.cpp)
        math(EXPR index "${index} + 1")
        set(content "")
        set(in_batch 0)
      endif()
    endforeach()
    if(in_batch GREATER 0)
      file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${content}" @ONLY)
      list(APPEND batch_files ${dir}/batch_${index}.cpp)
    endif()
    # Batches left from a longer list of sources would otherwise linger unused.
    file(GLOB stale ${dir}/batch_*.cpp)
    list(REMOVE_ITEM stale ${batch_files})
    if(stale)
      file(REMOVE ${stale})
    endif()

    # The sources stay in the target, for editors and for the moc scan, but compile through
    # their batch.
    set_source_files_properties(${batchable} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batch_files})
    # A batch includes its sources as the compiler includes headers, so a class in one of them
    # that uses a type of its anonymous namespace (a test fixture, say) would be reported as if a
    # header did so.
    set_source_files_properties(${batch_files} PROPERTIES SKIP_AUTOGEN ON
      COMPILE_OPTIONS -Wno-subobject-linkage)
  endforeach()
endfunction()
