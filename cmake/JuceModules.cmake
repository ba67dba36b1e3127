# One static library that compiles the JUCE modules once for the app, the tests,
# the emulator and the benchmarks. JUCE comes from Debian's juce-modules-source.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Fixes of our own to the JUCE sources we compile, one patch per fault, each
# describing the fault and the upstream change it matches. A module that needs
# one is copied into the build tree, patched there at configure time, and
# compiled from the copy instead of Debian's; its headers are unchanged.
function(updater_patch_juce_module module)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/${module}\\.cpp$")
    get_filename_component(original "${sources}" DIRECTORY)
    set(copy ${CMAKE_BINARY_DIR}/juce-patched/${module})
    # Patched in a scratch copy, then only the files that differ are written
    # to the copy compiled: configuring again rebuilds nothing.
    set(scratch ${CMAKE_BINARY_DIR}/juce-patched/scratch/${module})
    file(REMOVE_RECURSE ${scratch})
    file(COPY ${original}/ DESTINATION ${scratch})
    find_program(PATCH_PROGRAM patch REQUIRED)
    foreach(patch IN LISTS ARGN)
        set(patch_file ${CMAKE_CURRENT_LIST_DIR}/patches/${patch})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_file})
        execute_process(COMMAND ${PATCH_PROGRAM} --batch --forward -p1 -d ${scratch} -i ${patch_file}
                        RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(failed)
            message(FATAL_ERROR "The JUCE patch ${patch} does not apply to ${original}:\n${output}")
        endif()
    endforeach()
    file(GLOB_RECURSE files RELATIVE ${scratch} ${scratch}/*)
    foreach(file IN LISTS files)
        get_filename_component(folder ${copy}/${file} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(COPY_FILE ${scratch}/${file} ${copy}/${file} ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE ${scratch})
    get_target_property(all_sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM all_sources REPLACE "^${original}/" "${copy}/")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${all_sources})
endfunction()

updater_patch_juce_module(juce_events juce-7.0.5-message-manager-lock.patch)
updater_patch_juce_module(juce_audio_devices juce-7.0.5-alsa-utf8-names.patch)

# utfcpp (Debian's libutfcpp-dev): UTF-8 made valid before JUCE reads it, in
# the patched MIDI module and in the program. Header-only, in a folder of its
# own that the cross build may search too (unlike /usr/include).
find_path(UTFCPP_INCLUDE_DIR utf8.h PATHS /usr/include/utf8cpp NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)

add_library(juce_modules STATIC)
target_include_directories(juce_modules SYSTEM PRIVATE ${UTFCPP_INCLUDE_DIR})
target_link_libraries(juce_modules
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices)

# Debian strips JUCE's bundled image codecs: link the system ones (on Windows
# the MinGW builds that tools/windows/build-image-libs.sh makes).
if(WIN32)
    set(ZLIB_USE_STATIC_LIBS ON)   # one program with no DLLs beside it
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(juce_modules PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
    target_include_directories(juce_modules PRIVATE ${JPEG_INCLUDE_DIRS})
    # juce_gui_basics has more sections than a plain COFF object may hold.
    target_compile_options(juce_modules PRIVATE -Wa,-mbig-obj)
    # What the modules' mingwLibs name, plus bcrypt (the images' MD5).
    target_link_libraries(juce_modules PUBLIC
        uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm dxgi)
else()
    target_link_libraries(juce_modules PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(juce_modules
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        JUCE_DEBUG_XERRORS=0)

# Re-export the modules' include folders (as system headers, so our warnings stay
# ours) and their definitions, so every translation unit sees the same JUCE.
target_compile_definitions(juce_modules INTERFACE
    $<TARGET_PROPERTY:juce_modules,COMPILE_DEFINITIONS>)
target_include_directories(juce_modules SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_modules,INCLUDE_DIRECTORIES>)
set_target_properties(juce_modules PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE's headers, precompiled once for a target of many sources: parsing them
# again for every source was about a third of what our sources cost to
# compile (the Release build's CPU time 1,108 s before, 862 s after, four
# builds of everything in CI). The sources still include what they use, so
# they build the same without it (clang-tidy reads them so).
function(updater_precompile_juce target)
    target_precompile_headers(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:<juce_gui_basics/juce_gui_basics.h$<ANGLE-R>>"
        "$<$<COMPILE_LANGUAGE:CXX>:<juce_audio_devices/juce_audio_devices.h$<ANGLE-R>>")
endfunction()
