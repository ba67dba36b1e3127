#pragma once

#include <juce_core/juce_core.h>

// A MIDI cable between the updater and the device, at a rate in bytes a
// second in each direction (classic DIN MIDI: 31,250 baud, 3,125 bytes a
// second). A message crosses it byte after byte, once the bytes before it in
// the same direction have crossed. A rate of 0 is no cable at all: messages
// arrive at once, still in order.
//
// Towards the device it may be an interface with a buffer of `bufferBytes`
// (0: as large as needed): bytes that come while it is full are dropped, as
// cheap USB-to-DIN cables drop them, and the message they belong to never
// reaches the device whole.
class EmulatedCable
{
public:
    explicit EmulatedCable (int bytesPerSecond = 0, int bufferBytes = 0) : rate (bytesPerSecond), buffer (bufferBytes) {}

    // When a request (or a piece of one) of `bytes` handed to the cable at
    // `sentMs` has reached the device; `dropped` tells whether bytes of it did
    // not fit the interface's buffer.
    double toDevice (double sentMs, int bytes, bool* dropped = nullptr)
    {
        int accepted = bytes;
        if (rate > 0 && buffer > 0)
        {
            const double waitingBytes = outbound > sentMs ? (outbound - sentMs) * rate / 1000.0 : 0.0;
            accepted = juce::jlimit (0, bytes, (int) ((double) buffer - waitingBytes));
        }
        if (dropped != nullptr)
            *dropped = accepted < bytes;
        return cross (outbound, sentMs, accepted);
    }
    // When a message of `bytes` the device sends at `readyMs` has reached the updater.
    double fromDevice (double readyMs, int bytes) { return cross (inbound, readyMs, bytes); }

    // Milliseconds that `bytes` take on a cable of `bytesPerSecond`.
    static double wireMs (int bytes, int bytesPerSecond)
    {
        return bytesPerSecond > 0 ? (double) bytes * 1000.0 / bytesPerSecond : 0.0;
    }

private:
    double cross (double& freeAtMs, double startMs, int bytes)
    {
        const double start = startMs > freeAtMs ? startMs : freeAtMs;
        freeAtMs = start + wireMs (bytes, rate);
        return freeAtMs;
    }

    int rate, buffer;
    double outbound = 0, inbound = 0;   // when each direction is free again
};
