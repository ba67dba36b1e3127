#pragma once

#include "../midi/MidiDeviceSystem.h"

#include <memory>
#include <vector>

// Several MIDI systems as one, as a bench with several units connected looks
// to the updater: each part's ports are listed in the order the parts were
// added, under identifiers of their own ("<part>/<identifier>"), and a part's
// ports may be given other names (a unit whose input and output are named
// differently). Messages from a part's input reach the receiver with the
// combined system's port as their source.
class CombinedMidiSystem : public MidiDeviceSystem
{
public:
    // Empty names keep the part's own.
    void add (std::shared_ptr<MidiDeviceSystem> part, const juce::String& inputName = {},
              const juce::String& outputName = {});

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPort::Callback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

private:
    struct Part
    {
        std::shared_ptr<MidiDeviceSystem> system;
        juce::String inputName, outputName;
    };
    class InputPort;

    juce::Array<juce::MidiDeviceInfo> list (bool inputs);
    // The part an identifier belongs to, and the part's own identifier.
    Part* partOf (const juce::String& identifier, juce::String& inner);

    std::vector<Part> parts;
};
