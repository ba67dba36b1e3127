# The product code, built once and linked by the app, the tests, the emulator
# tools and the benchmarks.
# MD5 of the firmware images: OpenSSL's EVP interface on Linux, the system's
# own cryptography (CNG) on Windows.
# Unicode case folding for the port names typed: ICU on Linux.
if(NOT WIN32)
    find_package(OpenSSL REQUIRED)
    find_package(ICU REQUIRED COMPONENTS uc)
    # The fallback typefaces for characters the main one lacks.
    find_package(Fontconfig REQUIRED)
endif()

configure_file(${CMAKE_SOURCE_DIR}/device/ProgramVersion.h.in
               ${CMAKE_BINARY_DIR}/generated/ProgramVersion.h @ONLY)

add_library(updater_core STATIC
    app/HelloWorldWindow.cpp
    app/WrappingFocusTraverser.cpp
    app/JUCEHelloWorldApplication.cpp
    cli/CommandLine.cpp
    cli/CommandLineOptions.cpp
    cli/CompactView.cpp
    cli/Console.cpp
    cli/DeviceFinder.cpp
    cli/FleetUpdate.cpp
    cli/JsonRecords.cpp
    cli/PortChoice.cpp
    cli/LogReport.cpp
    cli/LostPacketsHint.cpp
    cli/PrintingAlerts.cpp
    cli/ProgressDisplay.cpp
    cli/ResultTable.cpp
    cli/UnitUpdate.cpp
    cli/UpdateWatcher.cpp
    codec/IdentityText.cpp
    codec/ReplyDecoder.cpp
    codec/SysExCodec.cpp
    codec/SysExRequests.cpp
    device/DeviceFirmData.cpp
    lookandfeel/FallbackText.cpp
    lookandfeel/ProgressBarLookAndFeel.cpp
    lookandfeel/UpdaterLookAndFeel.cpp
    $<$<NOT:$<BOOL:${WIN32}>>:midi/AlsaSequencerClient.cpp>
    $<$<NOT:$<BOOL:${WIN32}>>:midi/AlsaSysExOutputPort.cpp>
    midi/JuceMidiDeviceSystem.cpp
    midi/OutputRoomPacer.cpp
    midi/PacedOutputPort.cpp
    $<$<BOOL:${WIN32}>:midi/WinMmApi.cpp>
    $<$<BOOL:${WIN32}>:midi/WinMmDeviceSystem.cpp>
    $<$<BOOL:${WIN32}>:midi/WinMmInputPort.cpp>
    $<$<BOOL:${WIN32}>:midi/WinMmOutputPort.cpp>
    services/AlertPresenter.cpp
    panel/ByteCounterLabel.cpp
    panel/DeviceListBox.cpp
    panel/KeyboardTextButton.cpp
    panel/MainComponent.cpp
    panel/MainComponentUpdate.cpp
    panel/MainComponentWire.cpp
    services/PanelServices.cpp
    midi/SendRateSearch.cpp
    clock/PollClock.cpp
    panel/ReadOnlyTextValue.cpp
    updatelog/UpdateListener.cpp
    updatelog/UpdateLog.cpp
    resources/FirmwareImages.cpp
    resources/Md5Digest.cpp
    resources/MyMacUtility.cpp
    resources/ResourceFolder.cpp
    system/ApplicationStart.cpp
    system/CloseFromOutside.cpp
    system/LogFile.cpp
    system/ProgramLocation.cpp
    system/RepaintWithoutVBlank.cpp
    system/SearchPathEntry.cpp
    system/TerminalOutput.cpp
    system/TerminationSignals.cpp
    text/CaseFolding.cpp
    text/ShownText.cpp)
target_include_directories(updater_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_include_directories(updater_core SYSTEM PRIVATE ${UTFCPP_INCLUDE_DIR})
target_link_libraries(updater_core PUBLIC juce_modules)
updater_precompile_juce(updater_core)
if(WIN32)
    target_link_libraries(updater_core PRIVATE bcrypt comctl32 winmm)
    # One program with no DLLs of the compiler's beside it.
    target_link_options(updater_core PUBLIC -static)
else()
    target_link_libraries(updater_core PRIVATE OpenSSL::Crypto ICU::uc Fontconfig::Fontconfig)
endif()
# Our code (not JUCE's, whose headers come in as system headers) builds
# without warnings; CI (tools/test.sh, tools/build-windows.sh) keeps it so.
option(UPDATER_WERROR "Treat the compiler's warnings in our code as errors" OFF)
target_compile_options(updater_core PUBLIC -Wall -Wextra $<$<BOOL:${UPDATER_WERROR}>:-Werror>)
add_dependencies(updater_core firmware_images)
