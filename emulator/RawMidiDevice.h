#pragma once

#include "DeviceEmulator.h"
#include "ReplyScheduler.h"
#include "SysExAssembler.h"

#include <atomic>
#include <memory>
#include <thread>

#if JUCE_LINUX

// The emulated device behind a raw MIDI port (on Linux an ALSA rawmidi device
// such as the device side of a USB MIDI gadget, "hw:0,0,0"): reads requests
// from it and writes the replies to it.
class RawMidiDevice
{
public:
    static std::unique_ptr<RawMidiDevice> open (const juce::String& name, DeviceEmulator& emulator, int replyDelayMs);
    ~RawMidiDevice();

private:
    struct Handles;
    RawMidiDevice (std::unique_ptr<Handles>, DeviceEmulator&, int replyDelayMs);
    void readLoop();

    std::unique_ptr<Handles> handles;
    DeviceEmulator& emulator;
    int delayMs;
    SysExAssembler assembler;
    std::unique_ptr<ReplyScheduler> scheduler;
    std::atomic<bool> stopping { false };
    std::thread reader;
};

#endif
