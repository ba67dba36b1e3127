#include "ApplicationStart.h"

#include <utf8.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cstdlib>
#endif

juce::String ApplicationStart::fromArgv (const char* argument)
{
    // Made valid first: JUCE 7.0.5's String from UTF-8 measures the text by
    // decoding it but copies its bytes as they are, so a sequence that decodes
    // to nothing (an invalid or overlong one: a name in another encoding, a
    // slip) ends the measured text early and the copy runs past the end of
    // the new string. Invalid sequences become U+FFFD, as terminals show them.
    const std::string bytes (argument);
    std::string text;
    utf8::replace_invalid (bytes.begin(), bytes.end(), std::back_inserter (text));
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::StringArray ApplicationStart::arguments (int argc, char* argv[])
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (argc, argv);
    return juce::JUCEApplicationBase::getCommandLineParameterArray();
   #else
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (fromArgv (argv[i]));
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

int ApplicationStart::runApplication (int argc, char* argv[], const juce::StringArray& args)
{
   #if JUCE_WINDOWS
    // JUCE reads the command line itself there.
    juce::ignoreUnused (argc, argv, args);
    return juce::JUCEApplicationBase::main();
   #else
    // JUCE reads the arguments again, with the conversion that fromArgv
    // avoids: it gets them as they were made valid (argv[0], the program's
    // path, as it is).
    if (argc < 1)
        return juce::JUCEApplicationBase::main (argc, (const char**) argv);
    std::vector<std::string> valid { argv[0] };
    valid.reserve ((size_t) args.size() + 1);
    for (const auto& arg : args)
        valid.push_back (arg.toStdString());
    std::vector<const char*> pointers;
    pointers.reserve (valid.size() + 1);
    for (const auto& argument : valid)
        pointers.push_back (argument.c_str());
    pointers.push_back (nullptr);
    return juce::JUCEApplicationBase::main ((int) valid.size(), pointers.data());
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
