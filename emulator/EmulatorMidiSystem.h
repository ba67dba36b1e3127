#pragma once

#include "../midi/MidiDeviceSystem.h"
#include "DeviceEmulator.h"
#include "ReplyScheduler.h"
#include "SysExAssembler.h"

#include <memory>
#include <mutex>

// The emulated device as the only MIDI input and output of the system, in
// process, behind an emulated cable. Replies travel on a thread of their own,
// like a system's MIDI input thread, after the configured delay; or on a
// simulated clock's polls; or, in synchronous mode, from inside the send call
// itself (the fastest device possible). A reply scripted to come from
// another input is delivered through a second port the receiver did not open.
class EmulatorMidiSystem : public MidiDeviceSystem
{
public:
    struct Options
    {
        int replyDelayMs = 0;              // added to every reply
        bool deliverSynchronously = false; // with no cable and no delay only
        juce::String deviceName = "K4x Emulator";
        int linkBytesPerSecond = 0;        // the emulated cable's rate; 0: none
        int linkBufferBytes = 0;           // its interface's buffer towards the device; 0: unlimited
        std::shared_ptr<SimulatedClock> clock;   // replies on simulated time; null: real time
    };

    EmulatorMidiSystem (std::shared_ptr<DeviceEmulator> device, Options options);
    ~EmulatorMidiSystem() override;

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPort::Callback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    // Timestamps (ms, high resolution) of each answered exchange: the request
    // handed to the output, the device done with it, the reply delivered. They
    // separate the updater's own share of an exchange from the device's.
    struct Exchange { double sentMs, handledMs, repliedMs; int replyBytes; };
    std::vector<Exchange> getExchanges() const;

    static constexpr const char* inputIdentifier = "emulator-out";
    static constexpr const char* outputIdentifier = "emulator-in";

private:
    class InputPort;
    class OutputPort;

    void bytesSent (const juce::MidiMessage& message);
    void requestReceived (const juce::MidiMessage& message, double arrivedMs, double sentMs, bool whole);
    void deliver (const ReplyScheduler::Outgoing& outgoing);
    void portClosing (InputPort* port);

    std::shared_ptr<DeviceEmulator> device;
    Options options;

    mutable std::mutex lock;
    InputPort* openPort = nullptr;            // guarded by lock
    std::unique_ptr<InputPort> otherPort;     // "another input" the receiver never opened
    std::vector<Exchange> exchanges;
    double lastSentMs = 0, lastHandledMs = 0;
    std::mutex deliveryLock;                  // held while a message is being delivered
    std::unique_ptr<ReplyScheduler> scheduler;

    // A request sent in pieces (a paced output) is gathered here.
    SysExAssembler assembler;
    double requestStartedMs = -1, lastPieceArrivedMs = 0;
    bool piecesDropped = false;
};
