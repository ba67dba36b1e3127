# The Windows installer (`cpack -G NSIS` in the build folder, or
# tools/build-windows.sh): yorl-updater-<version>-win64.exe. Installs the
# program, its console twin and the firmware images into one folder under
# Program Files, with a Start-menu entry and an uninstaller, and adds the
# folder to PATH (every user's by default, /NOPATH for none); `/S` installs
# (and uninstalls) silently.
set(_windows ${CMAKE_SOURCE_DIR}/packaging/windows)
set(_generated ${CMAKE_BINARY_DIR}/packaging)

# The program's icon, made from the same pictures as the Linux one.
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(_icon ${_generated}/YorlUpdater.ico)
add_custom_command(OUTPUT ${_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_generated}
    COMMAND ${IMAGEMAGICK_CONVERT} ${CMAKE_SOURCE_DIR}/packaging/linux/${UPDATER_APP_ID}-128.png
            -define icon:auto-resize=128,48,32,16 ${_icon}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/linux/${UPDATER_APP_ID}-128.png)
# Its version resource carries the firmware release ("2.00" as 2,0,0,0).
string(REPLACE "." ";" _release_parts ${UPDATER_PACKAGE_VERSION})
list(GET _release_parts 0 _release_major)
list(GET _release_parts 1 _release_minor)
math(EXPR _release_minor "${_release_minor}")   # "00" as 0
set(UPDATER_RC_VERSION "${_release_major},${_release_minor},0,0")
set(_rc ${_generated}/YorlUpdater.rc)
configure_file(${_windows}/YorlUpdater.rc.in ${_rc} @ONLY)
set_source_files_properties(${_rc} PROPERTIES
    OBJECT_DEPENDS ${_icon} INCLUDE_DIRECTORIES ${_generated})
foreach(_target YorlUpdater YorlUpdaterConsole)
    target_sources(${_target} PRIVATE ${_rc})
endforeach()

# What the installer calls to add the program's folder to PATH and the
# uninstaller to take it out (search-path.nsh).
add_executable(YorlUpdaterPath WIN32 ${_windows}/YorlUpdaterPath.cpp)
target_link_libraries(YorlUpdaterPath PRIVATE updater_core)
install(TARGETS YorlUpdaterPath RUNTIME DESTINATION ${UPDATER_BIN_DIR})
configure_file(${_windows}/search-path.nsh ${_generated}/search-path.nsh @ONLY)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${UPDATER_PACKAGE_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the Yorl K4x effects processor")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Yorl K4x Updater")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "yorl-updater")
set(CPACK_NSIS_DISPLAY_NAME "Yorl K4x System v${UPDATER_PACKAGE_VERSION} Updater")
set(CPACK_NSIS_PACKAGE_NAME "Yorl K4x System v${UPDATER_PACKAGE_VERSION} Updater")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)   # the program is at the top of its folder
set(CPACK_PACKAGE_EXECUTABLES "YorlUpdater;Yorl K4x Updater")
set(CPACK_NSIS_INSTALLED_ICON_NAME YorlUpdater.exe)
set(CPACK_NSIS_MUI_ICON ${_icon})
set(CPACK_NSIS_MUI_UNIICON ${_icon})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer for a 64-bit program (NSIS makes 32-bit ones by default,
# which a 64-bit-only Windows, or Wine without its 32-bit part, cannot run).
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!include '${_generated}/search-path.nsh'")
# The options page offers PATH (this folder's NSIS.InstallOptions.ini.in:
# every user's by default); search-path.nsh acts on the choice.
set(CPACK_NSIS_MODIFY_PATH ON)
list(PREPEND CMAKE_MODULE_PATH ${_windows})
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro YorlAddToPath")
# CPack's uninstaller removes the program's own key under the vendor's and
# leaves the vendor's key, empty. Here (CPack runs these before its own
# removal, which then finds nothing) both go, the vendor's only when empty.
# (Backslashes doubled twice: once for here, once for CPackConfig.cmake.)
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "!insertmacro YorlRemoveFromPath
  DeleteRegKey SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}\\\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'
  DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'")
set(CPACK_NSIS_CONTACT "updater@yorl.example.com")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
include(CPack)
