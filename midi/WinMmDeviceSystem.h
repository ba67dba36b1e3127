#pragma once

#include "../panel/PollClock.h"
#include "MidiDeviceSystem.h"
#include "WinMmApi.h"

#if JUCE_WINDOWS

// The system's MIDI devices on Windows, through WinMM (WinMmInputPort,
// WinMmOutputPort) rather than JUCE's MidiInput and MidiOutput, whose send
// waits for the driver without limit. Devices are listed and named as JUCE
// does: each by its name from the wide-character capabilities, its
// identifier the driver's device interface (the name when it has none),
// duplicates numbered ("-2").
class WinMmDeviceSystem : public MidiDeviceSystem
{
public:
    // `clock` is what an output's waits count on (the update's clock).
    explicit WinMmDeviceSystem (const WinMmApi& api = WinMmApi::system(),
                                std::shared_ptr<PollClock> clock = PollClock::real(), WinMmLog log = {});

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPort::Callback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

private:
    const WinMmApi& api;
    std::shared_ptr<PollClock> clock;
    WinMmLog log;
};

#endif
