#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// An open MIDI output.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    // Hands the message to the system at once, without scheduling; does not wait for the device.
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    // Why the sends since the last call were not made (the system refused a
    // buffer, or did not finish it in time), a line each; empty when nothing
    // went wrong. Taking them clears them.
    virtual juce::String takeSendProblems() { return {}; }
};
