#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// An open MIDI output.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    // Hands the message to the system at once, without scheduling; does not wait for the device.
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};
