#include "ApplicationStart.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cstdlib>
#endif

juce::StringArray ApplicationStart::arguments (int argc, char* argv[])
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (argc, argv);
    return juce::JUCEApplicationBase::getCommandLineParameterArray();
   #else
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    return args;
   #endif
}

void ApplicationStart::withoutDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    // Not unset: without DISPLAY JUCE tries ":0.0". A name with no ":" is no
    // display at all to Xlib, which gives up before connecting anywhere.
    ::setenv ("DISPLAY", "none", 1);   // NOLINT(concurrency-mt-unsafe): at the start, before any thread
   #endif
}

int ApplicationStart::runApplication (int argc, char* argv[])
{
   #if JUCE_WINDOWS
    // JUCE reads the command line itself there.
    juce::ignoreUnused (argc, argv);
    return juce::JUCEApplicationBase::main();
   #else
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
   #endif
}

int ApplicationStart::finish (int status)
{
   #if JUCE_WINDOWS
    std::cout.flush();
    std::cerr.flush();
    std::fflush (nullptr);
    TerminateProcess (GetCurrentProcess(), (UINT) status);
   #endif
    return status;
}
