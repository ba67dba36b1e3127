#pragma once

#include "MidiDeviceSystem.h"

// The system's real MIDI devices through JUCE's MidiInput and MidiOutput
// (ALSA sequencer ports on Linux, CoreMIDI on macOS).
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
