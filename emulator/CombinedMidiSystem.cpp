/*
 * Presents several MIDI systems as one by prefixing each port identifier with the index of its
 * part. Listing adds the prefix; opening strips it and passes the rest to the part it names. An
 * input is wrapped in an InputPort, which stands between the part's port and the receiver so that
 * the receiver sees the port it was given as the source. An output needs no wrapper and is
 * returned as the part made it.
 */
#include "CombinedMidiSystem.h"

// Forwards the part's messages with itself as the source.
class CombinedMidiSystem::InputPort : public MidiInputPort,
                                      private MidiInputPort::Callback
{
public:
    explicit InputPort (MidiInputPort::Callback& c) : receiver (c) {}

    void open (MidiDeviceSystem& system, const juce::String& identifier)
    {
        // The part's port calls back into this object, so the wrapper must stay at its address
        // while `inner` exists.
        inner = system.openInput (identifier, *this);
    }

    // start() and stop() may be called only when this is true; openInput discards a wrapper
    // without an inner port.
    bool isOpen() const { return inner != nullptr; }
    void start() override { inner->start(); }
    void stop() override  { inner->stop(); }

private:
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override
    {
        // A message from a port the receiver did not open keeps its own source.
        receiver.handleIncomingMidiMessage (source == inner.get() ? this : source, message);
    }

    MidiInputPort::Callback& receiver;
    std::unique_ptr<MidiInputPort> inner;
};

void CombinedMidiSystem::add (std::shared_ptr<MidiDeviceSystem> part, const juce::String& inputName,
                              const juce::String& outputName)
{
    // Parts are only appended, so identifiers already listed keep their index.
    parts.push_back ({ std::move (part), inputName, outputName });
}

juce::Array<juce::MidiDeviceInfo> CombinedMidiSystem::list (bool inputs)
{
    juce::Array<juce::MidiDeviceInfo> devices;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto& rename = inputs ? parts[i].inputName : parts[i].outputName;
        for (const auto& device : inputs ? parts[i].system->getInputDevices() : parts[i].system->getOutputDevices())
            devices.add ({ rename.isNotEmpty() ? rename : device.name, juce::String ((int) i) + "/" + device.identifier });
    }
    return devices;
}

juce::Array<juce::MidiDeviceInfo> CombinedMidiSystem::getInputDevices()  { return list (true); }
juce::Array<juce::MidiDeviceInfo> CombinedMidiSystem::getOutputDevices() { return list (false); }

CombinedMidiSystem::Part* CombinedMidiSystem::partOf (const juce::String& identifier, juce::String& inner)
{
    const auto index = identifier.upToFirstOccurrenceOf ("/", false, false);
    // The empty test is needed because containsOnly accepts an empty string. With two parts,
    // "1/abc" selects the second one and "abc", while "2/abc" gives null.
    if (! index.containsOnly ("0123456789") || index.isEmpty() || index.getIntValue() >= (int) parts.size())
        return nullptr;
    inner = identifier.fromFirstOccurrenceOf ("/", false, false);
    return &parts[(size_t) index.getIntValue()];
}

std::unique_ptr<MidiInputPort> CombinedMidiSystem::openInput (const juce::String& identifier, MidiInputPort::Callback& callback)
{
    juce::String inner;
    auto* part = partOf (identifier, inner);
    if (part == nullptr)
        return {};
    auto port = std::make_unique<InputPort> (callback);
    port->open (*part->system, inner);
    return port->isOpen() ? std::move (port) : nullptr;
}

std::unique_ptr<MidiOutputPort> CombinedMidiSystem::openOutput (const juce::String& identifier)
{
    juce::String inner;
    auto* part = partOf (identifier, inner);
    return part != nullptr ? part->system->openOutput (inner) : nullptr;
}
