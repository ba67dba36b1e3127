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

    // One argument of argv, read as UTF-8; a sequence that is not valid
    // UTF-8 becomes U+FFFD.
    static juce::String fromArgv (const char* argument);

    // For the command line, before JUCE starts: it needs no display, so on
    // Linux the X server named in DISPLAY is forgotten. JUCE's components
    // (the panel the command line drives) would otherwise connect to it, and
    // where it refuses this user (another user's desktop, `sudo`) Xlib prints
    // its complaints among the program's lines. Elsewhere nothing to do.
    // (Child processes, which the command line starts none of, would inherit
    // that.)
    static void withoutDisplay();

    // Runs the JUCE application that `JUCEApplicationBase::createInstance`
    // makes, and returns its exit status. JUCE gets `args`, the arguments
    // made as arguments() makes them, after argv[0] (on Windows it reads the
    // command line itself).
    static int runApplication (int argc, char* argv[], const juce::StringArray& args);

    // Ends the process with `status` once the program's own shutdown is done
    // (its log closed, its MIDI devices released). On Windows without the
    // system's DLL detach: Wine's ALSA MIDI driver crashes there, after the
    // program has finished, and the status would be lost. Elsewhere returns
    // `status` for `main` to return.
    static int finish (int status);
};
