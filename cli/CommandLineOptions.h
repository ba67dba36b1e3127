#pragma once

#include <juce_core/juce_core.h>

// The command line's options. Each is given at most once, and exactly one of
// --help, --version, --list, --find and --update says what to do; the ports go
// with --update, as --port NAME (both) or --input NAME and --output NAME, or
// --all for every unit found; without them --update finds the one unit.
// --json (with --list, --find or --update) gives the results to scripts.
// Mistakes are found here, before anything else is looked at.
struct CommandLineOptions
{
    enum class Mode { none, help, version, list, find, update };

    Mode mode = Mode::none;
    juce::String input, output;   // a port's whole name, or a part only one name has
    bool all = false;             // --update every unit found
    bool json = false;            // results as JSON Lines on standard output, the rest on standard error
    int maxRate = 0;              // --update: send no faster than this many bytes a second; 0: no limit

    // The slowest --max-rate taken: a tenth of classic DIN MIDI's rate (a
    // full Code packet then takes 15 s, well within a human's patience).
    static constexpr int minimumRate = 300;
    // The fastest: far above what any MIDI interface carries (USB full speed
    // moves about a megabyte a second), so a larger number is a typing slip.
    static constexpr int maximumRate = 1000000;

    bool portsGiven() const { return input.isNotEmpty(); }

    // True when the arguments ask for the command line rather than the window:
    // any argument that is one of its options or looks like one ("--…", so
    // that a mistyped option is a usage error). Other arguments (such as the
    // "-psn_…" that macOS passes to an app it opens) are ignored, as the
    // window ignores them.
    static bool wanted (const juce::StringArray& args);

    // One of the command line's own options (the demo tells them from the
    // emulator's this way).
    static bool isOption (const juce::String& arg);
    // One of them that takes a value (the argument after it).
    static bool takesValue (const juce::String& arg);

    // False, with `error` saying what is wrong, for an unknown, repeated or
    // conflicting option or a missing value.
    bool parse (const juce::StringArray& args, juce::String& error);
};
