#pragma once

#include "../panel/UpdateListener.h"

#include <atomic>

// Whether an update that timed out did so on a full Code packet sent the
// most times it is sent, each send unanswered: the mark of a MIDI interface
// that loses long messages (its buffer overruns), where a slower rate
// (--max-rate) gets the update through. Told on the worker thread; read once
// the update is over.
class LostPacketsHint : public UpdateListener
{
public:
    LostPacketsHint (int packetSize, int sendsPerPacket);

    void requestSent (Request request, std::uint32_t address, std::uint32_t length, int sendNumber) override;
    void updateEnded (End end, Failure failure, const juce::String& text) override;

    // The lines that suggest --max-rate, or none.
    juce::StringArray lines() const;

private:
    const int packetSize, sendsPerPacket;
    std::atomic<bool> lastWasFullAtLastSend { false };
    std::atomic<bool> hint { false };
};
