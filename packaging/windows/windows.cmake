# The Windows installer: `cmake --build --preset windows --target package` makes
# telvik-<version>-win64.exe with CPack's NSIS generator and our own script
# (NSIS.template.in beside this file), built on NSIS's 64-bit stubs. The program and its
# modules go into one folder (the program looks for its modules beside itself only).
install(TARGETS telvik RUNTIME DESTINATION .)
# telvikctl beside it: it finds the same modules the same way, and a user calls it by the
# installation folder's path (or puts that folder on PATH).
install(TARGETS telvikctl RUNTIME DESTINATION .)
get_property(modules GLOBAL PROPERTY TELVIK_MODULES)
if(modules)
  install(TARGETS ${modules} RUNTIME DESTINATION . LIBRARY DESTINATION .)
endif()
install(FILES ${TELVIK_GENERATED_RESOURCES_DIR}/icon.ico DESTINATION .)
# The installed files are not stripped: the crash report names the functions from their
# symbol tables (platform/image_symbols_win.hpp), and the lines from their debug information
# where the system's symbol reader reads it.

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME telvik)
set(CPACK_PACKAGE_VENDOR "TELVIK")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "telvik-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "TELVIK")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configures TELVIK gaming mice, keyboards and wireless receivers")
set(CPACK_NSIS_DISPLAY_NAME "TELVIK")
set(CPACK_NSIS_PACKAGE_NAME "TELVIK")
set(CPACK_NSIS_MUI_ICON ${TELVIK_GENERATED_RESOURCES_DIR}/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${TELVIK_GENERATED_RESOURCES_DIR}/icon.ico)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/license.txt)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# CPack reads the script's template from the module path.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
include(CPack)
