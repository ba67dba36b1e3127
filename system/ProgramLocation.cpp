#include "ProgramLocation.h"

juce::File ProgramLocation::executableFile()
{
   #if JUCE_LINUX || JUCE_BSD
    const juce::File self ("/proc/self/exe");
    if (self.isSymbolicLink())
        return self.getLinkedTarget();
   #endif
    // Elsewhere JUCE asks the system (GetModuleFileName on Windows), and on
    // Linux without /proc its answer is still right for absolute starts.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}
