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
# "cpack -G DEB" makes a Debian package for a PC shared by several users.
# The programs must be changeable by root alone, while every user in the
# group dialout (the users who may open the unit's serial port) must be able
# to save the settings, the lists and the logs. The package therefore
# installs the folder above as /opt/quendrix, owned by root and writable by
# nobody else, and puts in it, under the names the program looks for beside
# itself, symbolic links into the data folder /var/opt/quendrix:
#
#   /opt/quendrix/Quendrix.ini   -> /var/opt/quendrix/Quendrix.ini
#   /opt/quendrix/tagmethods.txt -> /var/opt/quendrix/tagmethods.txt  (and the other three lists)
#   /opt/quendrix/ports          -> /var/opt/quendrix/ports
#   /opt/quendrix/TagLogs        -> /var/opt/quendrix/TagLogs
#
# The data folder and its two sub-folders belong to the group dialout and are
# group-writable and set-group-ID (made so by the postinst, as dpkg cannot
# name a group), so whatever a user creates there belongs to that group; the
# program leaves what it creates group-writable. A file saved by replacement
# is written beside the file a link leads to, so the links stay. The data
# folder is not in the package: an upgrade or a purge leaves the lab's
# settings, lists and logs alone. The menu entry and the icon go where the
# desktop looks for them, the copyright and changelog to /usr/share/doc.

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
# places, the package's documents, and the links into the data folder. A
# plain "cmake --install" leaves the system alone and makes no link.
install(FILES ${CMAKE_BINARY_DIR}/packaging/quendrix.desktop
  DESTINATION /usr/share/applications COMPONENT System EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/icons/quendrix.svg
  DESTINATION /usr/share/icons/hicolor/scalable/apps COMPONENT System EXCLUDE_FROM_ALL)
install(FILES ${QUENDRIX_PACKAGING_DIR}/copyright
  DESTINATION /usr/share/doc/quendrix COMPONENT System EXCLUDE_FROM_ALL)
# Debian wants the changelog compressed at the highest level and without a
# time stamp, so that the package is the same whenever it is built.
install(CODE "
  execute_process(
    COMMAND gzip -9 -n -c \"${QUENDRIX_PACKAGING_DIR}/changelog\"
    OUTPUT_FILE \"${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz\"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"gzip could not compress the changelog\")
  endif()
  file(INSTALL DESTINATION \"/usr/share/doc/quendrix\" TYPE FILE
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES \"${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz\")
" COMPONENT System EXCLUDE_FROM_ALL)

set(QUENDRIX_DATA_DIR /var/opt/quendrix)
set(quendrix_shared_names
  Quendrix.ini tagmethods.txt tagtubetypes.txt tagadsorbents.txt tagstatus.txt ports TagLogs)
set(quendrix_links)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/links)
foreach(name IN LISTS quendrix_shared_names)
  file(CREATE_LINK ${QUENDRIX_DATA_DIR}/${name} ${CMAKE_BINARY_DIR}/packaging/links/${name} SYMBOLIC)
  list(APPEND quendrix_links ${CMAKE_BINARY_DIR}/packaging/links/${name})
endforeach()
install(FILES ${quendrix_links} DESTINATION . COMPONENT Shared EXCLUDE_FROM_ALL)

# The maintainer scripts take the data folder, and the preinst the names,
# from here.
string(REPLACE ";" " " QUENDRIX_SHARED_NAMES "${quendrix_shared_names}")
configure_file(${QUENDRIX_PACKAGING_DIR}/preinst.in ${CMAKE_BINARY_DIR}/packaging/preinst @ONLY)
configure_file(${QUENDRIX_PACKAGING_DIR}/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY)

set(CPACK_PACKAGE_NAME quendrix)
set(CPACK_PACKAGE_VENDOR "Quendrix")
set(CPACK_PACKAGE_CONTACT "Quendrix <dev@quendrix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads and writes the data tags of sorbent sampling tubes")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quendrix is a desktop program for laboratory staff who use sorbent sampling
tubes for thermal desorption. Through a tag writer unit on a serial port it
reads a tube's data tag, lets an administrator write or erase the tube's
description, and records the start and the end of each sampling run. Every
write is verified by reading the tag back, and every read and write is
logged to daily CSV files.
.
The programs are installed in /opt/quendrix. The settings, the four list
files, the serial port names and the logs are kept in /var/opt/quendrix,
shared by the members of the group dialout.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision counts the packagings of one program version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/quendrix)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/packaging/preinst ${CMAKE_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# All three components, in one package.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};Quendrix;Program;/"
  "${CMAKE_BINARY_DIR};Quendrix;System;/"
  "${CMAKE_BINARY_DIR};Quendrix;Shared;/")
include(CPack)
