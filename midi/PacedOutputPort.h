#pragma once

#include "../panel/PollClock.h"
#include "MidiOutputPort.h"

#include <memory>

// An output that sends no faster than a given number of bytes a second, for
// MIDI interfaces that drop bytes of a long System Exclusive message arriving
// faster than they forward it (cheap USB-to-DIN cables do). A SysEx goes out
// in pieces of at most `pieceBytes`, each handed to the output no earlier than
// the bytes before it take at that rate. The wait between pieces counts on
// the update's clock and gives up at once when the sending thread is asked to
// exit (the rest of the message is not sent then: the update is being stopped).
// A rate of 0 hands every message over whole, as it comes; the rate may change
// between messages (the update lowers it when long messages do not get through).
class PacedOutputPort : public MidiOutputPort
{
public:
    static constexpr int pieceBytes = 32;

    PacedOutputPort (std::unique_ptr<MidiOutputPort> output, int bytesPerSecond, std::shared_ptr<PollClock> clock);

    void sendMessageNow (const juce::MidiMessage& message) override;
    juce::String takeSendProblems() override { return output->takeSendProblems(); }

    // From the next message on; 0: no pacing. Called on the sending thread.
    void setBytesPerSecond (int bytesPerSecond) { rate = juce::jmax (0, bytesPerSecond); }
    int getBytesPerSecond() const noexcept { return rate; }

private:
    // Waits until `dueMs`; false when the sending thread is asked to exit.
    bool waitUntil (double dueMs);

    std::unique_ptr<MidiOutputPort> output;
    int rate;
    std::shared_ptr<PollClock> clock;
    double freeAtMs = 0;   // when the bytes sent so far have gone at the rate
};
