#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The port a person names on the command line (--input, --output, --port):
// by its identifier as --list prints it, with or without the brackets, else
// by name: the one named exactly so, else the one named so with letter case
// ignored (Unicode case folding), else the one whose name contains the text
// (case ignored). Where a step finds several ports the choice is ambiguous
// rather than the first: two units of one make share their ports' names, and
// only an identifier tells them apart.
class PortChoice
{
public:
    struct Result
    {
        juce::MidiDeviceInfo port;                 // valid when chosen
        juce::Array<juce::MidiDeviceInfo> candidates; // when ambiguous: the ports it could be
        bool chosen() const { return port.identifier.isNotEmpty(); }
        bool ambiguous() const { return ! chosen() && ! candidates.isEmpty(); }
    };

    static Result choose (const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& given);

    // The error when a choice failed, with the candidates (or, for a name
    // that is not there, every port) listed as --list prints them:
    // "  NAME  [IDENTIFIER]", one a line. `kind`: "input" or "output".
    static juce::String error (const Result& result, const juce::Array<juce::MidiDeviceInfo>& ports,
                               const juce::String& given, const juce::String& kind);

    // A port as --list prints it after the kind: "NAME  [IDENTIFIER]".
    static juce::String listed (const juce::MidiDeviceInfo& port);
};
