# What `cmake --install` puts in the prefix, and the Debian package CPack builds from it:
#   cmake --build build && cpack --config build/CPackConfig.cmake -G DEB -B build/package
set(TESSARYN_PACKAGE_MAINTAINER "The Tessaryn developers <packages@tessaryn.app>" CACHE STRING
  "Maintainer named by the Debian package and its changelog")
# The licence of the tree's LICENSE file, as an SPDX name; the package's copyright file carries its
# terms from that file, so the two never disagree.
set(TESSARYN_PROJECT_LICENSE MIT)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(FIND "${_license}" "Permission is hereby granted" _terms)
if(_terms LESS 0)
  message(FATAL_ERROR "LICENSE does not hold the ${TESSARYN_PROJECT_LICENSE} terms")
endif()
string(SUBSTRING "${_license}" ${_terms} -1 _license)
string(STRIP "${_license}" _license)
# A copyright file's licence text: every line indented by a space, an empty line written " .".
string(REGEX REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REPLACE "\n" "\n " TESSARYN_LICENSE_TEXT " ${_license}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

include(GNUInstallDirs)
# Directories made by the install are world-readable whatever the builder's umask.
set(_directory_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_directory_permissions})

set(_generated ${CMAKE_BINARY_DIR}/generated)

# The application icon: the drawing itself, and the fixed sizes rendered from it at build time.
add_executable(tessaryn-icon-render tools/icon-render/main.cpp)
target_link_libraries(tessaryn-icon-render PRIVATE tessaryn_options Qt6::Gui Qt6::Svg)
set(_icon_sizes 16 22 24 32 48 64 128 256 512)
set(_icon_files)
foreach(size IN LISTS _icon_sizes)
  list(APPEND _icon_files ${_generated}/icons/${size}x${size}/apps/${TESSARYN_BUNDLE_IDENTIFIER}.png)
endforeach()
add_custom_command(OUTPUT ${_icon_files}
  COMMAND tessaryn-icon-render ${PROJECT_SOURCE_DIR}/resources/icons/tessaryn.svg ${_generated}/icons
          ${TESSARYN_BUNDLE_IDENTIFIER} ${_icon_sizes}
  DEPENDS tessaryn-icon-render ${PROJECT_SOURCE_DIR}/resources/icons/tessaryn.svg
  COMMENT "Rendering the application icon")
add_custom_target(tessaryn_icons ALL DEPENDS ${_icon_files})
foreach(size IN LISTS _icon_sizes)
  install(FILES ${_generated}/icons/${size}x${size}/apps/${TESSARYN_BUNDLE_IDENTIFIER}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES resources/icons/tessaryn.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${TESSARYN_BUNDLE_IDENTIFIER}.svg)
# The status item's symbol, which the desktop's tray host recolours to suit its panel.
install(FILES resources/icons/tessaryn-symbolic.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
  RENAME ${TESSARYN_BUNDLE_IDENTIFIER}-symbolic.svg)

# The desktop entry and the software centre's description.
set(TESSARYN_METAINFO_FILE ${_generated}/${TESSARYN_BUNDLE_IDENTIFIER}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/resources/packaging/tessaryn.metainfo.xml.in ${TESSARYN_METAINFO_FILE} @ONLY)
install(FILES ${TESSARYN_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TESSARYN_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The package's own documents: its copyright, its changelog and the manual page, compressed as
# Debian asks.
configure_file(${PROJECT_SOURCE_DIR}/resources/packaging/copyright.in ${_generated}/packaging/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/packaging/changelog.in ${_generated}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/packaging/tessaryn.1 ${_generated}/packaging/tessaryn.1 COPYONLY)
add_custom_command(OUTPUT ${_generated}/packaging/changelog.gz ${_generated}/packaging/tessaryn.1.gz
  COMMAND gzip -9nkf ${_generated}/packaging/changelog ${_generated}/packaging/tessaryn.1
  DEPENDS ${_generated}/packaging/changelog ${_generated}/packaging/tessaryn.1
  COMMENT "Compressing the package changelog and the manual page")
add_custom_target(tessaryn_package_documents ALL
  DEPENDS ${_generated}/packaging/changelog.gz ${_generated}/packaging/tessaryn.1.gz)
install(FILES ${_generated}/packaging/copyright ${_generated}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaryn)
install(FILES ${_generated}/packaging/tessaryn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME tessaryn)
set(CPACK_PACKAGE_VENDOR "The Tessaryn developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live panel around the display's camera notch")
set(CPACK_PACKAGE_DESCRIPTION
  "Tessaryn brings playback, system status, and small tasks to the top of your\n\
display. It turns the strip around the display's camera notch into a live\n\
panel: now playing from MPRIS players, a timer, the calendar, a clock, short\n\
indicators for volume, brightness and battery, a file tray, mirrored\n\
notifications, the weather and time-to-leave alerts.")
set(CPACK_PACKAGE_CONTACT "${TESSARYN_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_directory_permissions})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSARYN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not say: the toolkit's display plugins and the symbol font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-material-design-icons-iconfont")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mpv-mpris, evolution-data-server")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
