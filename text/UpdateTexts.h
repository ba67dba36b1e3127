#pragma once

// The panel's texts, fixed in the build: its controls' captions and its
// message boxes' titles, button and texts, the one place they are written.
// The command line prints the same texts, and the build writes them out for
// the tests' scripts (bin/program-facts.sh).
namespace UpdateTexts
{
inline constexpr const char* inputLabel      = "Input Device:";
inline constexpr const char* outputLabel     = "Output Device:";
inline constexpr const char* rescanButton    = "Rescan Device";
inline constexpr const char* executeButton   = "Execute";
inline constexpr const char* exitButton      = "Exit";

// Every box has the one button "OK"; an error box has the title "ERROR", the
// success box none.
inline constexpr const char* boxButton       = "OK";
inline constexpr const char* errorTitle      = "ERROR";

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
