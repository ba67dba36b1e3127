#pragma once

// The program's name and version, as the application object, the command line
// and the update log give them.
namespace ProgramInfo
{
constexpr const char* name = "YORL Effector System Updater";
constexpr const char* version = "1.0";
}   // namespace ProgramInfo
