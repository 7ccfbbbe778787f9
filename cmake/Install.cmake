# Installation: one self-contained program folder that can be copied to a lab
# PC. The program looks for its settings file, list files and ports/ folder
# beside itself, so everything goes into the top of the prefix:
#
#   quendrix, quendrix-tool, quendrix-unit-sim   the programs
#   quendrix.svg, quendrix.desktop               icon and menu entry
#   60-quendrix.rules                            optional udev rule
#   examples/                                    example list files
#
# No live list file is installed: a lab keeps its own lists, and an update
# copied over the folder must not replace them.
#
# "cpack -G DEB" makes a Debian package that installs this folder as
# /opt/quendrix and also puts the menu entry and the icon where the desktop
# looks for them. Its postinst lets the group dialout (the users who may open
# the serial port) write in /opt/quendrix, where the settings file, the lists
# and by default the logs are kept.

set(QUENDRIX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

set(quendrix_programs quendrix-tool quendrix-unit-sim)
if(TARGET quendrix)
  list(PREPEND quendrix_programs quendrix)
endif()
install(TARGETS ${quendrix_programs} RUNTIME DESTINATION . COMPONENT Program)

install(FILES ${PROJECT_SOURCE_DIR}/src/app/icons/quendrix.svg
  DESTINATION . COMPONENT Program)
install(FILES ${QUENDRIX_PACKAGING_DIR}/60-quendrix.rules
  DESTINATION . COMPONENT Program)
install(FILES
    ${QUENDRIX_PACKAGING_DIR}/examples/README.txt
    ${QUENDRIX_PACKAGING_DIR}/examples/tagmethods.txt
    ${QUENDRIX_PACKAGING_DIR}/examples/tagtubetypes.txt
    ${QUENDRIX_PACKAGING_DIR}/examples/tagadsorbents.txt
    ${QUENDRIX_PACKAGING_DIR}/examples/tagstatus.txt
  DESTINATION examples COMPONENT Program)

# The menu entry names the program and icon by absolute path, so it is made
# at install time, when the final prefix is known (--prefix or CPack's).
install(CODE "
  set(QUENDRIX_DIR \"\${CMAKE_INSTALL_PREFIX}\")
  set(QUENDRIX_ICON \"\${CMAKE_INSTALL_PREFIX}/quendrix.svg\")
  configure_file(\"${QUENDRIX_PACKAGING_DIR}/quendrix.desktop.in\"
    \"${CMAKE_BINARY_DIR}/packaging/quendrix.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}\" TYPE FILE
    FILES \"${CMAKE_BINARY_DIR}/packaging/quendrix.desktop\")
" COMPONENT Program)

# Only for the Debian package: the menu entry and the icon in the system's
# places. A plain "cmake --install" leaves the system alone.
install(FILES ${CMAKE_BINARY_DIR}/packaging/quendrix.desktop
  DESTINATION /usr/share/applications COMPONENT System EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/icons/quendrix.svg
  DESTINATION /usr/share/icons/hicolor/scalable/apps COMPONENT System EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME quendrix)
set(CPACK_PACKAGE_VENDOR "Quendrix")
set(CPACK_PACKAGE_CONTACT "Quendrix <dev@quendrix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads and writes the data tags of sorbent sampling tubes")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/quendrix)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QUENDRIX_PACKAGING_DIR}/postinst)
# Both components, in one package.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};Quendrix;Program;/"
  "${CMAKE_BINARY_DIR};Quendrix;System;/")
include(CPack)
