#pragma once

// The texts of the panel's message boxes, fixed in the build: the one place
// they are written. The command line prints the same texts, and the build
// writes them out for the tests' scripts (bin/program-facts.sh).
namespace UpdateTexts
{
inline constexpr const char* completed       = "Firmware update completed!";
// "Time out error(1)" to "(5)": the Identity, Update-mode, Erase, Code packet
// and Completion requests went unanswered.
inline constexpr const char* timeOut[]       = { "Time out error(1)", "Time out error(2)", "Time out error(3)",
                                                 "Time out error(4)", "Time out error(5)" };
inline constexpr const char* illegalDevice   = "Illegal device connected.";
inline constexpr const char* notInUpdateMode = "Please use the firmware update mode.";
inline constexpr const char* transferError   = "Transfer error occurred.";
inline constexpr const char* imagesMissing   = "Failed to load binary file.";
inline constexpr const char* inputNotOpened  = "Can't open MIDI In device.";
inline constexpr const char* outputNotOpened = "Can't open MIDI Out device.";
} // namespace UpdateTexts
