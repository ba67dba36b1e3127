#pragma once

#include "MidiInputPort.h"
#include "WinMmApi.h"

#if JUCE_WINDOWS

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A MIDI input on Windows through WinMM, kept to WinMM's rules.
//
// The driver fills long-message buffers of this port's own, each large enough
// for any reply the device sends. Its callback only notes what came and wakes
// this port's thread (an event): WinMM allows hardly any call from inside the
// callback, so the buffers are handed back to the driver from that thread,
// never from the callback. A System Exclusive message that arrives over
// several buffers is joined there before it is delivered, whole, to the
// receiver, on that thread. Input errors (MIM_ERROR, MIM_LONGERROR) are
// counted and logged; MIM_CLOSE from the driver means the device went away.
// Teardown goes in WinMM's order: stop, reset (every buffer back), unprepare,
// close.
class WinMmInputPort : public MidiInputPort,
                       private juce::Thread
{
public:
    static constexpr int bufferBytes = 4096;
    static constexpr int bufferCount = 8;

    // Opens WinMM input device `deviceId`; null when it cannot be opened.
    static std::unique_ptr<WinMmInputPort> open (const WinMmApi& api, UINT deviceId, Callback& receiver, WinMmLog log);

    ~WinMmInputPort() override;

    void start() override;
    void stop() override;

    int errorCount() const { return errors.load(); }
    bool isGone() const { return gone.load(); }

private:
    struct Buffer;

    WinMmInputPort (const WinMmApi& api, Callback& receiver, WinMmLog log);

    static void CALLBACK driverCallback (HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
    void noted (UINT message, DWORD_PTR param1);

    void run() override;
    void handleNoted();
    void join (const juce::uint8* data, int size);
    void deliver (const juce::uint8* data, int size);
    void problem (const juce::String& text);

    const WinMmApi& api;
    Callback& receiver;
    WinMmLog log;
    HMIDIIN handle = nullptr;
    HANDLE wake = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;
    bool running = false;
    std::atomic<bool> delivering { false }, closing { false }, gone { false };
    std::atomic<int> errors { 0 };

    // What the callback noted, for the thread (guarded by `lock`, held only
    // to add or take).
    struct Noted
    {
        UINT message;
        DWORD_PTR param;
    };
    std::mutex lock;
    std::vector<Noted> noteQueue;

    std::vector<juce::uint8> pending;   // a SysEx being joined (the thread's)
};

#endif
