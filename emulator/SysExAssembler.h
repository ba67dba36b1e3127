#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

// Gathers whole System Exclusive messages from a raw MIDI byte stream, as it
// arrives in reads of any size: real-time bytes inside a message are skipped,
// another status byte abandons it. Other messages are not reported.
class SysExAssembler
{
public:
    using Handler = std::function<void (const juce::MidiMessage&)>;
    explicit SysExAssembler (Handler handler) : onMessage (std::move (handler)) {}

    void feed (const juce::uint8* bytes, int count);

private:
    Handler onMessage;
    std::vector<juce::uint8> pending;
    bool inSysEx = false;
};
