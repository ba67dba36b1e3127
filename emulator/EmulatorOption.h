#pragma once

#include <juce_core/juce_core.h>

struct EmulatorCommandLine;

// One of the emulator's command-line options: its name, whether the argument
// after it is its value, and what it makes of that. The table of them is the
// one list of the options the emulator and the demo take (their usage text
// aside).
struct EmulatorOption
{
    const char* name;
    bool takesValue;
    // The stand-alone emulator's alone (--rawmidi, --reopen, --check-flash):
    // a device answering in the same process has no use for them.
    bool standAloneOnly;
    // Sets what the option says in `settings`; false, with `error` set, on a
    // bad value.
    bool (*apply) (EmulatorCommandLine& settings, const juce::String& value, juce::String& error);

    // The option of this name (-h included); nullptr for none.
    static const EmulatorOption* find (const juce::String& name);
};
