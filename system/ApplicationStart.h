#pragma once

#include <juce_events/juce_events.h>

// The two things `main` needs that differ by platform: the program's
// arguments, and handing over to JUCE's application loop.
class ApplicationStart
{
public:
    // The arguments after the program's name. On Windows from the wide
    // command line (argv there is in the ANSI code page, which cannot hold
    // every name).
    static juce::StringArray arguments (int argc, char* argv[]);

    // Runs the JUCE application that `JUCEApplicationBase::createInstance`
    // makes, and returns its exit status.
    static int runApplication (int argc, char* argv[]);
};
