# YorlUpdater.com: the same program built for the console. A Windows program
# built for the window has a console only by attaching to its parent's, and
# cmd.exe and PowerShell do not wait for it, so neither its status nor the end
# of its output reaches a script. Both shells look for "YorlUpdater" as .com
# before .exe (PATHEXT), so typed by name the console twin runs: it waits,
# prints, takes Ctrl-C and returns its status. The Start menu and Explorer
# start YorlUpdater.exe, the window, with no console.
add_executable(YorlUpdaterConsole app/Main.cpp)
target_link_libraries(YorlUpdaterConsole PRIVATE updater_core)
set_target_properties(YorlUpdaterConsole PROPERTIES OUTPUT_NAME YorlUpdater SUFFIX .com)
add_dependencies(YorlUpdaterConsole firmware_images)
install(TARGETS YorlUpdaterConsole RUNTIME DESTINATION ${UPDATER_BIN_DIR})
