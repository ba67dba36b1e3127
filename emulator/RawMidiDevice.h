#pragma once

#include "DeviceEmulator.h"
#include "RawMidiPort.h"
#include "ReplyScheduler.h"
#include "SysExAssembler.h"

#include <atomic>
#include <memory>
#include <thread>

// The emulated device behind a raw MIDI port (on Linux an ALSA rawmidi device
// such as the device side of a USB MIDI gadget, "hw:0,0,0"): reads requests
// from it and writes the replies to it. When the port goes away (the cable is
// pulled) it stops and says so through isGone(); it never spins on a dead port.
class RawMidiDevice
{
public:
    RawMidiDevice (std::unique_ptr<RawMidiPort> port, DeviceEmulator& emulator, int replyDelayMs,
                   EmulatedCable cable = EmulatedCable());
    ~RawMidiDevice();

    bool isGone() const { return gone; }

private:
    void readLoop();

    std::unique_ptr<RawMidiPort> port;
    DeviceEmulator& emulator;
    int delayMs;
    SysExAssembler assembler;
    std::unique_ptr<ReplyScheduler> scheduler;
    std::atomic<bool> stopping { false }, gone { false };
    std::thread reader;
};
