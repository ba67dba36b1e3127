#pragma once

#include "MidiDeviceSystem.h"

// The system's real MIDI devices: through JUCE's MidiInput and MidiOutput
// (ALSA sequencer ports on Linux, CoreMIDI on macOS), with outputs of our own
// on Linux (AlsaSysExOutputPort); on Windows, WinMM of our own in both
// directions (WinMmDeviceSystem).
class JuceMidiDeviceSystem : public MidiDeviceSystem
{
public:
    JuceMidiDeviceSystem();

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              MidiInputPort::Callback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    juce::String serviceProblem() override;
};
