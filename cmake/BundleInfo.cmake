# Generates the bundle information record (version, build configuration, URL schemes,
# usage descriptions, updater keys and the hash of the source tree) at configure time.
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(TESSARYN_BUILD_CONFIGURATION "release")
  set(TESSARYN_BUNDLE_IDENTIFIER "app.tessaryn.Tessaryn")
else()
  set(TESSARYN_BUILD_CONFIGURATION "debug")
  set(TESSARYN_BUNDLE_IDENTIFIER "app.tessaryn.Tessaryn.dev")
endif()
# The link scheme the application registers; the bundle information and the desktop entry both carry it.
set(TESSARYN_URL_SCHEME "tessaryn")
set(TESSARYN_UPDATER_MODE "release" CACHE STRING "Updater mode written to the bundle information")
set(TESSARYN_UPDATE_FEED_URL "" CACHE STRING "Update feed address")
set(TESSARYN_UPDATE_PUBLIC_KEY "" CACHE STRING "Update signing public key (base64)")

# One digest over the sorted source files and their digests, so a build can say which tree it came from.
file(GLOB_RECURSE _tree_files LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/src/* ${PROJECT_SOURCE_DIR}/resources/* ${PROJECT_SOURCE_DIR}/CMakeLists.txt ${PROJECT_SOURCE_DIR}/cmake/*)
list(SORT _tree_files)
set(_tree_manifest "")
foreach(f IN LISTS _tree_files)
  file(SHA256 ${PROJECT_SOURCE_DIR}/${f} _h)
  string(APPEND _tree_manifest "${_h}  ${f}\n")
endforeach()
string(SHA256 TESSARYN_SOURCE_TREE_SHA256 "${_tree_manifest}")

configure_file(${PROJECT_SOURCE_DIR}/resources/BundleInfoValues.cpp.in
  ${CMAKE_BINARY_DIR}/generated/BundleInfoValues.cpp @ONLY)
set(TESSARYN_GENERATED_SOURCES ${CMAKE_BINARY_DIR}/generated/BundleInfoValues.cpp)

# The desktop entry: launches with files and links, and registers the link scheme so that a
# notification link opened in a browser or with xdg-open reaches the running copy.
set(TESSARYN_DESKTOP_FILE ${CMAKE_BINARY_DIR}/generated/${TESSARYN_BUNDLE_IDENTIFIER}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/resources/tessaryn.desktop.in ${TESSARYN_DESKTOP_FILE} @ONLY)
