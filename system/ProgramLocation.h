#pragma once

#include <juce_core/juce_core.h>

// Where this program's executable lies, the way the operating system knows it.
// JUCE's File::currentExecutableFile on Linux comes from dladdr, which gives the
// main program's path as it was typed: a program started by name through PATH
// (as a desktop entry's Exec=YorlUpdater does) would be taken to lie in the
// current folder. On Linux the kernel's /proc/self/exe is always the real file.
class ProgramLocation
{
public:
    ProgramLocation() = delete;

    // The executable file itself, an absolute path with symbolic links resolved.
    static juce::File executableFile();
};
