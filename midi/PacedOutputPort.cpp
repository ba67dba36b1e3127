#include "PacedOutputPort.h"

#include <cmath>

PacedOutputPort::PacedOutputPort (std::unique_ptr<MidiOutputPort> o, int bytesPerSecond, std::shared_ptr<PollClock> c)
    : output (std::move (o)), rate (juce::jmax (0, bytesPerSecond)), clock (std::move (c))
{
}

void PacedOutputPort::sendMessageNow (const juce::MidiMessage& message)
{
    if (rate == 0)
        return output->sendMessageNow (message);

    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    const double msPerByte = 1000.0 / rate;

    // A short message goes whole. Pieces are never shorter than 4 bytes: an
    // output may take a message of 3 bytes or fewer for a channel message.
    const int piece = message.isSysEx() && size > pieceBytes + 3 ? pieceBytes : size;
    for (int offset = 0; offset < size;)
    {
        int length = juce::jmin (piece, size - offset);
        if (size - offset - length < 4)
            length = size - offset;
        if (! waitUntil (freeAtMs))
            return;
        // The pace holds however late a wait wakes (a real poll lasts 1 ms or
        // more): a piece after a late one may go that much earlier, though
        // never more than one piece ahead of the rate.
        const double pieceMs = length * msPerByte;
        freeAtMs = juce::jmax (freeAtMs, clock->nowMs() - pieceMs) + pieceMs;
        output->sendMessageNow (length == size ? message : juce::MidiMessage (data + offset, length));
        offset += length;
    }
}

bool PacedOutputPort::waitUntil (double dueMs)
{
    auto* thread = juce::Thread::getCurrentThread();
    while (clock->nowMs() < dueMs)
    {
        if (thread == nullptr)
        {
            juce::Thread::sleep (1);
            continue;
        }
        if (thread->threadShouldExit())
            return false;
        const auto never = [] { return false; };
        clock->poll (*thread, never, (int) std::ceil (dueMs - clock->nowMs()));
    }
    return true;
}
