# The firmware images that ship with the program: every NAME.BIN in images/
# (which image goes to which flash region is the device's table,
# device/FlashRegions.h; a unit test checks that the two agree). Their MD5
# digests are constants of the build: computed here at configure time into a
# generated header. Changing, adding or removing an image re-runs the
# configure step, so replacing a file in images/ and rebuilding is all it
# takes to ship other firmware.
set(UPDATER_IMAGE_DIR ${CMAKE_SOURCE_DIR}/images CACHE PATH "Folder of the firmware images this build ships")
get_filename_component(FIRMWARE_RESOURCE_DIR
    ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${UPDATER_RESOURCES_FROM_EXECUTABLE} ABSOLUTE)

file(GLOB _image_files CONFIGURE_DEPENDS ${UPDATER_IMAGE_DIR}/*.BIN)
list(SORT _image_files)
if(NOT _image_files)
    message(FATAL_ERROR "No firmware images (*.BIN) in ${UPDATER_IMAGE_DIR}")
endif()
set(FIRMWARE_DIGEST_ROWS "")
foreach(_file IN LISTS _image_files)
    get_filename_component(_name ${_file} NAME_WE)
    file(MD5 ${_file} _md5)
    string(APPEND FIRMWARE_DIGEST_ROWS "        { \"${_name}\", \"${_md5}\" },\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_image_files})

configure_file(${CMAKE_SOURCE_DIR}/resources/ShippedFirmware.h.in
               ${CMAKE_BINARY_DIR}/generated/ShippedFirmware.h @ONLY)

set(_copied)
foreach(_file IN LISTS _image_files)
    get_filename_component(_base ${_file} NAME)
    add_custom_command(OUTPUT ${FIRMWARE_RESOURCE_DIR}/${_base}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${FIRMWARE_RESOURCE_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_file} ${FIRMWARE_RESOURCE_DIR}/${_base}
        DEPENDS ${_file}
        COMMENT "Copying firmware image ${_base}")
    list(APPEND _copied ${FIRMWARE_RESOURCE_DIR}/${_base})
endforeach()
add_custom_target(firmware_images ALL DEPENDS ${_copied})
install(FILES ${_image_files} DESTINATION ${UPDATER_RESOURCE_SUBDIR})
