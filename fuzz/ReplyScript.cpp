#include "ReplyScript.h"

#include "device/DeviceFirmData.h"
#include "emulator/DeviceEmulator.h"
#include "panel/MainComponent.h"
#include "support/TestSupport.h"

#include <algorithm>

namespace ReplyScript
{
namespace
{
// The script's bytes in order; zeros once they are used up.
class Bytes
{
public:
    Bytes (const std::uint8_t* data, std::size_t size) : data (data), size (size) {}

    std::uint8_t next() { return position < size ? data[position++] : 0; }

    std::vector<std::uint8_t> message()
    {
        std::size_t length = next();
        if (length == 0)
            length = 256;
        length = std::min (length, size - position);
        std::vector<std::uint8_t> bytes (data + position, data + position + length);
        position += length;
        return bytes;
    }

private:
    const std::uint8_t* data;
    std::size_t size, position = 0;
};

// Small images, so that a whole update takes a dozen exchanges and the
// fuzzer reaches every step of it often: a few packets per region, the last
// one short, with their digests in place of the build's.
struct SmallImages
{
    struct Region { const char* name; std::uint32_t address; std::vector<std::uint8_t> bytes; };

    test::TempFolder folder;
    PanelServices::ImageDigests digests;
    std::vector<Region> regions;
    std::shared_ptr<const FirmwareImages> loaded;

    SmallImages()
    {
        const struct { const char* name; std::uint32_t address; int size; juce::String PanelServices::ImageDigests::* digest; } images[] = {
            { "FS",        DeviceFirmData::getFsRomDataAddress(),       5000, &PanelServices::ImageDigests::fs },
            { "Main",      DeviceFirmData::getMainRomDataAddress(),     9000, &PanelServices::ImageDigests::main },
            { "MAIN_INFO", DeviceFirmData::getMainInfoRomDataAddress(), 100,  &PanelServices::ImageDigests::mainInfo },
            { "Preset",    DeviceFirmData::getPresetRomDataAddress(),   4096, &PanelServices::ImageDigests::preset },
        };
        for (const auto& image : images)
        {
            Region region { image.name, image.address, std::vector<std::uint8_t> ((size_t) image.size) };
            for (size_t i = 0; i < region.bytes.size(); ++i)
                region.bytes[i] = (std::uint8_t) (i * 13 + image.address);
            juce::MemoryBlock block (region.bytes.data(), region.bytes.size());
            folder.file (juce::String (image.name) + ".BIN").replaceWithData (block.getData(), block.getSize());
            digests.*image.digest = test::referenceMd5 (block);
            regions.push_back (std::move (region));
        }
        loaded = FirmwareImages::load (ResourceFolder (folder.get()), digests);
    }
};

const SmallImages& smallImages()
{
    static const SmallImages images;
    return images;
}

DeviceEmulator& freshDevice()
{
    static DeviceEmulator device;
    device.reset();
    return device;
}

// One input and one output; what the output is sent goes to the emulated
// device, and what the script says comes back on the input, before the send
// returns (so nothing depends on timing).
class ScriptedMidi : public MidiDeviceSystem
{
public:
    ScriptedMidi (Bytes& script, Outcome& outcome) : script (script), outcome (outcome) {}

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override  { return { juce::MidiDeviceInfo ("Scripted device", "in") }; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return { juce::MidiDeviceInfo ("Scripted device", "out") }; }

    std::unique_ptr<MidiInputPort> openInput (const juce::String&, MidiInputPort::Callback& callback) override
    {
        auto port = std::make_unique<Input> (*this, callback);
        input = port.get();
        return port;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override
    {
        return std::make_unique<Output> (*this);
    }

    // One device for every run, made fresh again for each (its 8 MiB of
    // flash are not allocated again each time).
    DeviceEmulator& device = freshDevice();

private:
    class Input : public MidiInputPort
    {
    public:
        Input (ScriptedMidi& owner, Callback& callback) : owner (owner), callback (callback) {}
        ~Input() override { owner.input = nullptr; }
        void start() override { started = true; }
        void stop() override  { started = false; }

        ScriptedMidi& owner;
        Callback& callback;
        bool started = false;
    };

    class Output : public MidiOutputPort
    {
    public:
        explicit Output (ScriptedMidi& owner) : owner (owner) {}
        void sendMessageNow (const juce::MidiMessage& message) override { owner.answer (message); }
        ScriptedMidi& owner;
    };

    void deliver (const std::vector<std::uint8_t>& bytes)
    {
        if (bytes.empty() || input == nullptr || ! input->started)
            return;
        outcome.repliesSent.push_back (bytes);
        input->callback.handleIncomingMidiMessage (input, juce::MidiMessage (bytes.data(), (int) bytes.size()));
    }

    void deliver (const juce::MidiMessage& message)
    {
        const auto* raw = message.getRawData();
        deliver (std::vector<std::uint8_t> (raw, raw + message.getRawDataSize()));
    }

    void answer (const juce::MidiMessage& request)
    {
        outcome.requests.emplace_back (request.getRawData(), request.getRawData() + request.getRawDataSize());
        const auto response = device.handle (request);
        const auto own = [&] (int changedIndex = -1, std::uint8_t value = 0)
        {
            for (const auto& message : response.noise)
                deliver (message);
            for (const auto& message : response.replies)
            {
                const auto* raw = message.getRawData();
                std::vector<std::uint8_t> bytes (raw, raw + message.getRawDataSize());
                if (changedIndex >= 0 && ! bytes.empty())
                    bytes[(std::size_t) changedIndex % bytes.size()] = value;
                deliver (bytes);
            }
        };
        switch (script.next() % 7)
        {
            case 0: break;
            case 1: own(); break;
            case 2: deliver (script.message()); break;
            case 3: { const int index = script.next(); own (index, script.next()); break; }
            case 4: deliver (script.message()); own(); break;
            case 5: own(); deliver (script.message()); break;
            case 6: own(); own(); break;
        }
    }

    Bytes& script;
    Outcome& outcome;
    Input* input = nullptr;
};
} // namespace

Outcome run (const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    Bytes script (data, size);
    auto midi = std::make_shared<ScriptedMidi> (script, outcome);
    auto alerts = std::make_shared<test::RecordingAlerts>();
    auto services = test::makeServices (midi, smallImages().folder.get(), alerts);
    services.digests = smallImages().digests;
    services.images = smallImages().loaded;
    // Silence costs a few polls, so that a run stays short; the panel's logic
    // is the same at any poll limit.
    services.pollLimits.request = 3;
    services.pollLimits.codePacket = 2;
    {
        MainComponent panel (services);
        if (! panel.allImagesLoaded() || panel.execute() != MainComponent::Start::started)
            return outcome;
        outcome.ended = test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); });
    }
    for (const auto& box : alerts->boxes())
        outcome.boxes.push_back (box.message);
    if (std::find (outcome.boxes.begin(), outcome.boxes.end(), "Firmware update completed!") != outcome.boxes.end())
    {
        for (const auto& region : smallImages().regions)
            if (midi->device.getFlash (region.address, (std::uint32_t) region.bytes.size()) != region.bytes)
                outcome.wrongRegion = region.name;
    }
    return outcome;
}
} // namespace ReplyScript
