#pragma once

// A MIDI cable between the updater and the device, at a rate in bytes a
// second in each direction (classic DIN MIDI: 31,250 baud, 3,125 bytes a
// second). A message crosses it byte after byte, once the bytes before it in
// the same direction have crossed. A rate of 0 is no cable at all: messages
// arrive at once, still in order.
class EmulatedCable
{
public:
    explicit EmulatedCable (int bytesPerSecond = 0) : rate (bytesPerSecond) {}

    int bytesPerSecond() const noexcept { return rate; }

    // When a request of `bytes` handed to the cable at `sentMs` has reached the device.
    double toDevice (double sentMs, int bytes) { return cross (outbound, sentMs, bytes); }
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

    int rate;
    double outbound = 0, inbound = 0;   // when each direction is free again
};
