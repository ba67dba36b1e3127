#pragma once

#include "MidiInputPort.h"
#include "MidiOutputPort.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The system's MIDI devices as the updater uses them: listing and opening by
// identifier. The program uses JuceMidiDeviceSystem; tests and the demo plug in
// their own devices.
class MidiDeviceSystem
{
public:
    virtual ~MidiDeviceSystem() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() = 0;

    // Null when the device cannot be opened.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      MidiInputPort::Callback& callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    // Why the system's MIDI service cannot be used (one line), or empty when it
    // can: an empty device list then means that no device is connected.
    virtual juce::String serviceProblem() { return {}; }

    // A software loopback port, which no device answers on: ALSA's "Midi
    // Through" (snd-seq-dummy), which Linux lists first.
    static bool isSoftwareLoopback (const juce::MidiDeviceInfo& device)
    {
        return device.name.startsWith ("Midi Through");
    }
};
