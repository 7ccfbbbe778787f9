# The Windows program folder: "cmake --install" puts into the prefix
# everything the program needs to run from any folder of any Windows PC,
#
#   quendrix.exe, quendrix-tool.exe       the programs
#   Qt6Core/Gui/Widgets.dll               Qt
#   platforms/qwindows.dll, styles/       Qt's Windows plugins
#   libstdc++-6.dll, libgcc_s_seh-1.dll,  the MinGW C++ runtime
#   libwinpthread-1.dll
#   examples/                             example list files
#
# The program keeps its settings, lists and logs beside itself; none is
# installed, so installing over an older copy keeps them.
# scripts/windows.sh zips the folder and makes the installer from it.

set(QUENDRIX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS quendrix quendrix-tool RUNTIME DESTINATION .)

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
  DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# The runtime DLLs of the compiler that built the programs, as it finds them.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(path "${path}" ABSOLUTE)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  install(FILES ${path} DESTINATION .)
endforeach()

install(FILES ${QUENDRIX_PACKAGING_DIR}/windows/examples-README.txt
  DESTINATION examples RENAME README.txt)
install(FILES
    ${QUENDRIX_PACKAGING_DIR}/examples/tagmethods.txt
    ${QUENDRIX_PACKAGING_DIR}/examples/tagtubetypes.txt
    ${QUENDRIX_PACKAGING_DIR}/examples/tagadsorbents.txt
    ${QUENDRIX_PACKAGING_DIR}/examples/tagstatus.txt
  DESTINATION examples)
