#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// An open MIDI input. Messages go to the callback given when it was opened,
// from start() until stop() returns; after stop() no call is in progress or follows.
class MidiInputPort
{
public:
    // Receives the input's messages on the input's own thread. `source` is the
    // port that delivers, so a receiver can tell its own input from any other.
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) = 0;
    };

    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};
