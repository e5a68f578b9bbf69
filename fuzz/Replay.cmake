# Included by tests/CMakeLists.txt: every fuzz target's entry function, built with the test flags
# (sanitizers in the sanitized build) into one test program that replays fuzz/corpus/<name>.
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
set(_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/Replay.cpp ${CMAKE_CURRENT_SOURCE_DIR}/TestMain.cpp)
foreach(_fuzz_entry IN LISTS TESSARYN_FUZZ_TARGETS)
  string(REGEX REPLACE "^[^=]*=" "" _fuzz_source "${_fuzz_entry}")
  list(APPEND _fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/${_fuzz_source})
endforeach()
add_executable(tessaryn_fuzz_replay_tests ${_fuzz_sources})
target_compile_definitions(tessaryn_fuzz_replay_tests PRIVATE TESSARYN_FUZZ_REPLAY TESSARYN_TEST_APPLICATION_Gui)
target_include_directories(tessaryn_fuzz_replay_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# The scan counter's target reads its seeds with libjpeg too.
find_package(JPEG REQUIRED)
target_link_libraries(tessaryn_fuzz_replay_tests PRIVATE tessaryn_test_support tessaryn_app JPEG::JPEG)
# The recurrence target reads libical, whose GLib headers stay out of the other sources' way.
target_include_directories(tessaryn_fuzz_replay_tests SYSTEM PRIVATE ${ECAL_INCLUDE_DIRS})
target_link_libraries(tessaryn_fuzz_replay_tests PRIVATE ${ECAL_LINK_LIBRARIES})
# The corpus path goes into one file only, as the fixtures' path does.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Replay.cpp PROPERTIES
  COMPILE_DEFINITIONS TESSARYN_FUZZ_CORPUS="${CMAKE_CURRENT_LIST_DIR}/corpus")
add_test(NAME fuzz_replay COMMAND tessaryn_fuzz_replay_tests)
set_tests_properties(fuzz_replay PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
