#include "ReplyScript.h"

#include "codec/ReplyDecoder.h"
#include "device/DeviceFirmData.h"
#include "emulator/DeviceEmulator.h"
#include "emulator/ReplyScheduler.h"
#include "emulator/SimulatedClock.h"
#include "emulator/SysExAssembler.h"
#include "panel/MainComponent.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>

// JUCE's own step of its message loop (juce_MessageManager.cpp declares it the
// same way): one message if there is one, without the 1 ms sleep that
// runDispatchLoopUntil takes whenever the queue is empty.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace ReplyScript
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// Runs the message loop until `done` holds: a fuzzer runs thousands of updates
// a minute, and the worker needs the message thread twice or three times each
// (its box, the Exit button).
bool runMessagesUntil (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::microseconds (20));
    return done();
}

// The script's bytes in order; then, once they are used up, the device's own
// replies without delay (a 1 for every action byte, a 0 for every other).
class Script
{
public:
    Script (const std::uint8_t* data, std::size_t size) : data (data), size (size) {}

    std::uint8_t next (std::uint8_t whenUsedUp = 0) { return position < size ? data[position++] : whenUsedUp; }

    Bytes message()
    {
        std::size_t length = next();
        if (length == 0)
            length = 256;
        length = std::min (length, size - position);
        Bytes bytes (data + position, data + position + length);
        position += length;
        return bytes;
    }

private:
    const std::uint8_t* data;
    std::size_t size, position = 0;
};

// Images as small as a whole update's steps allow: FS and Main two packets
// each (a full one and a short one), MAIN_INFO and Preset one short packet.
// A fuzzer runs the update a million times an hour; the bytes are the same
// work on every run.
const test::SmallImages& fuzzImages()
{
    static const test::SmallImages images ({ 4100, 4097, 100, 10 });
    return images;
}

DeviceEmulator& freshDevice (bool strict)
{
    // Two devices for every run, made fresh again for each (their 8 MiB of
    // flash are not allocated again each time).
    static DeviceEmulator lenient, refusing ([] { DeviceEmulator::Options o; o.strict = true; return o; }());
    auto& device = strict ? refusing : lenient;
    device.reset();
    return device;
}

bool isStatusReply (const Bytes& bytes)
{
    for (int i = 0; i < DeviceFirmData::getDeviceNum(); ++i)
        if (DecodedReply::decode (bytes.data(), (int) bytes.size(), DeviceFirmData::getDeviceId (i)).kind
            == DecodedReply::Kind::status)
            return true;
    return false;
}

Bytes bytesOf (const juce::MidiMessage& message)
{
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

// One input and one output behind the emulated cable; what the output is sent
// goes to the emulated device (or is lost), and what the script says comes
// back on the input, on the simulated clock.
class ScriptedMidi : public MidiDeviceSystem
{
public:
    ScriptedMidi (Script& script, Outcome& outcome, const std::shared_ptr<SimulatedClock>& clock, int rate, int bufferBytes,
                  bool strict, int steadyMs)
        : device (freshDevice (strict)), script (script), outcome (outcome), clock (clock), steadyMs (steadyMs),
          assembler ([this] (const juce::MidiMessage& request) { answer (request, std::exchange (piecesDropped, false)); }),
          scheduler ([this] (const ReplyScheduler::Outgoing& m) { deliver (m); }, EmulatedCable (rate, bufferBytes), clock)
    {
    }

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

    DeviceEmulator& device;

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
        void sendMessageNow (const juce::MidiMessage& message) override { owner.handed (message); }
        ScriptedMidi& owner;
    };

    void deliver (const ReplyScheduler::Outgoing& outgoing)
    {
        if (outgoing.isCopy)
        {
            copyDelivered = true;
            // It may stand in for the reply that the lost request never gets.
            outcome.copyThenLoss = outcome.copyThenLoss || lastRequestLost;
        }
        const auto bytes = bytesOf (outgoing.message);
        if (bytes.empty() || input == nullptr || ! input->started)
            return;
        outcome.repliesSent.push_back (bytes);
        input->callback.handleIncomingMidiMessage (input, outgoing.message);
    }

    // What the output is handed: a whole request, or a piece of one from a
    // paced output, each crossing the cable (and the interface's buffer) as it
    // comes; the request is answered once its last byte is handed over.
    void handed (const juce::MidiMessage& message)
    {
        bool dropped = false;
        arrivedMs = scheduler.requestArrives (message.getRawDataSize(), &dropped);
        piecesDropped = piecesDropped || dropped;
        assembler.feed (message.getRawData(), message.getRawDataSize());
    }

    void answer (const juce::MidiMessage& request, bool broken)
    {
        outcome.requests.push_back (bytesOf (request));
        const double arrived = arrivedMs;
        const int action = script.next (1) % 8;
        // byte² × 60,000 / 255² ms: up to 60 s.
        const auto delayOf = [] (int byte) { return (int) ((juce::int64) byte * byte * 60000 / 65025); };
        const int delayMs = steadyMs + delayOf (script.next());
        if (action == 0 || broken)
        {
            // Lost on the way, or bytes of it dropped by the interface: no
            // effect, no reply (its delay byte is still read).
            outcome.copyThenLoss = outcome.copyThenLoss || copyDelivered;
            lastRequestLost = true;
            return;
        }
        lastRequestLost = false;

        const auto response = device.handle (request);
        std::vector<Bytes> own;
        for (const auto& message : ReplyScheduler::messagesOf (response))
            own.push_back (bytesOf (message.message));

        std::vector<Bytes> sent;
        const auto forged = [&] (Bytes bytes)
        {
            if (isStatusReply (bytes))
                outcome.onlyTheDevicesReplies = false;   // a reply the device never sent
            sent.push_back (std::move (bytes));
        };
        DeviceEmulator::Response scripted;
        switch (action)
        {
            case 1: sent = own; break;
            case 2: break;
            case 3: forged (script.message()); break;
            case 4:
            {
                const int index = script.next();
                const auto value = script.next();
                for (auto bytes : own)
                {
                    const auto original = bytes;
                    bytes[(std::size_t) index % bytes.size()] = value;
                    if (bytes != original)
                        forged (bytes);
                    else
                        sent.push_back (bytes);
                }
                break;
            }
            case 5: forged (script.message()); sent.insert (sent.end(), own.begin(), own.end()); break;
            case 6: sent = own; forged (script.message()); break;
            case 7:
                sent = own;
                scripted.copyAfterMs = delayOf (script.next());
                break;
            default: break;
        }

        for (const auto& bytes : sent)
            if (! bytes.empty())
                scripted.replies.emplace_back (bytes.data(), (int) bytes.size());
        scheduler.schedule (scripted, arrived, delayMs);
    }

    Script& script;
    Outcome& outcome;
    std::shared_ptr<SimulatedClock> clock;
    int steadyMs;
    bool copyDelivered = false, lastRequestLost = false;
    Input* input = nullptr;
    SysExAssembler assembler;
    double arrivedMs = 0;         // when the last byte handed over reaches the device
    bool piecesDropped = false;   // of the request being handed over
    ReplyScheduler scheduler;   // last: gone first, before what its answers use
};
} // namespace

Outcome run (const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    Script script (data, size);
    const int rates[] = { 0, 31250, 3125, 1500, 800, 500, 300 };
    const int buffers[] = { 0, 256, 1024, 4096 };
    const auto setup = script.next();
    const int rate = rates[setup % 7];
    const bool strict = (setup / 7) % 2 != 0;
    const int buffer = buffers[setup / 14 % 4];
    const int steadyMs = script.next() * 25;

    // The program's own limits: a simulated clock passes silent polls at once.
    const PanelServices::PollLimits limits;

    auto clock = std::make_shared<SimulatedClock>();
    auto midi = std::make_shared<ScriptedMidi> (script, outcome, clock, rate, buffer, strict, steadyMs);
    auto alerts = std::make_shared<test::RecordingAlerts>();
    auto services = test::makeServices (midi, {}, alerts);
    fuzzImages().useIn (services);
    services.pollLimits = limits;
    services.clock = clock;
    services.neverShown = true;
    {
        MainComponent panel (services);
        if (! panel.allImagesLoaded() || panel.execute() != MainComponent::Start::started)
            return outcome;
        outcome.ended = runMessagesUntil ([&] { return ! panel.isThreadRunning(); });
    }
    for (const auto& box : alerts->boxes())
        outcome.boxes.push_back (box.message);
    if (std::find (outcome.boxes.begin(), outcome.boxes.end(), UpdateTexts::completed) != outcome.boxes.end())
        outcome.wrongRegion = fuzzImages().firstWrongRegion ([&] (std::uint32_t address, std::uint32_t length)
                                                                    { return midi->device.getFlash (address, length); });
    return outcome;
}
} // namespace ReplyScript
