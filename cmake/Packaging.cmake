# Desktop integration under `cmake --install` and the Debian package
# (`cpack -G DEB` in the build folder, or tools/package.sh).
set(UPDATER_APP_ID com.yorl.K4xUpdater)
set(_linux ${CMAKE_SOURCE_DIR}/packaging/linux)
set(_generated ${CMAKE_BINARY_DIR}/packaging)

if(UNIX AND NOT APPLE)
    # Man page and changelog compressed as Debian wants them (gzip -9n: no name, no time).
    find_program(GZIP gzip REQUIRED)
    set(_man ${_generated}/YorlUpdater.1.gz)
    set(_changelog ${_generated}/changelog.gz)
    add_custom_command(OUTPUT ${_man} ${_changelog}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_generated}
        COMMAND ${GZIP} -9nc ${_linux}/YorlUpdater.1 > ${_man}
        COMMAND ${GZIP} -9nc ${_linux}/changelog > ${_changelog}
        DEPENDS ${_linux}/YorlUpdater.1 ${_linux}/changelog)
    add_custom_target(packaging_files ALL DEPENDS ${_man} ${_changelog})

    install(FILES ${_linux}/${UPDATER_APP_ID}.desktop DESTINATION share/applications)
    install(FILES ${_linux}/${UPDATER_APP_ID}.metainfo.xml DESTINATION share/metainfo)
    install(FILES ${_linux}/${UPDATER_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
    foreach(_size 48 128)
        install(FILES ${_linux}/${UPDATER_APP_ID}-${_size}.png
                DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME ${UPDATER_APP_ID}.png)
    endforeach()
    install(FILES ${_man} DESTINATION share/man/man1)
    install(FILES ${_linux}/copyright ${_changelog} DESTINATION share/doc/yorl-updater)
endif()

set(CPACK_PACKAGE_NAME yorl-updater)
set(CPACK_PACKAGE_VERSION ${UPDATER_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Yorl)
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake)
    return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "Yorl <updater@yorl.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the Yorl K4x effects processor")
set(CPACK_PACKAGE_DESCRIPTION
    "Rewrites the firmware of a Yorl K4x effects processor connected as a MIDI
device: identifies the device, switches it into its update mode, erases and
rewrites its four flash regions with the firmware images shipped in this
package (each checked against its built-in MD5 digest), and reports the
outcome. Every packet carries a CRC-32 and is acknowledged before the next.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # yorl-updater_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://yorl.example.com/k4x/updater)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps sees what the program links; JUCE opens the X11 libraries with
# dlopen at run time, and the window's typeface comes from fonts-liberation2;
# the characters it lacks in a port's name (Chinese, Japanese, Korean; emoji
# and symbols) from fonts-noto-cjk and fonts-symbola.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxinerama1, libxrandr2, libxcursor1, libxrender1, fonts-liberation2, fonts-noto-cjk, fonts-symbola")
include(CPack)
