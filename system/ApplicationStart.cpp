#include "ApplicationStart.h"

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
