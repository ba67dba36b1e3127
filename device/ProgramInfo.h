#pragma once

#include "DeviceFirmData.h"

#include <ProgramVersion.h>

// The program's name and version, as the application object, the command line
// and the update log give them.
namespace ProgramInfo
{
inline constexpr const char* name = "YORL Effector System Updater";
inline constexpr const char* version = ProgramVersion::program;

// "YORL Effector System Updater 1.0 (Yorl K4x System v2.00)": what --version
// prints and the update log starts with.
inline juce::String versionLine() { return juce::String (name) + " " + version + " (" + myProduct + ")"; }
}   // namespace ProgramInfo
