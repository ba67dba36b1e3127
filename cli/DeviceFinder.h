#pragma once

#include "../codec/ReplyDecoder.h"
#include "../midi/MidiDeviceSystem.h"

#include <mutex>
#include <vector>

// Finds the units connected: sends the Identity request (the bytes an update
// starts with) to each MIDI output in turn while listening on every input, and
// pairs each output with the inputs that answer it. Only Identity replies
// count, so an echo of the request itself (a loopback such as "Midi Through"
// connected back) is never taken for an answer. It talks to MIDI only through
// the MidiDeviceSystem seam, and sends nothing unless asked to find.
class DeviceFinder : private MidiInputPort::Callback
{
public:
    // One answer: the ports it came on, what the device said of itself, and
    // whether the device table accepts it (then `model` is its model byte).
    struct Answer
    {
        juce::MidiDeviceInfo input, output;
        DecodedReply::Identity identity;
        bool accepted = false;
        int model = -1;
    };

    // `listenMs`: how long each output's request is listened for.
    DeviceFinder (MidiDeviceSystem& midi, int listenMs);
    ~DeviceFinder() override;

    // Every answer, output by output in the system's order; blocks for about
    // `listenMs` per output.
    std::vector<Answer> find();

    // The answers of accepted units, or of other devices.
    static std::vector<Answer> units (const std::vector<Answer>& answers, bool accepted);

    // "model 0x6E, revision 02 00 00 00" or "family 41 00, member 19 00, ..."
    static juce::String describe (const Answer& answer);

private:
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;

    MidiDeviceSystem& midi;
    int listenMs;

    struct OpenInput
    {
        juce::MidiDeviceInfo info;
        std::unique_ptr<MidiInputPort> port;
    };
    std::vector<OpenInput> inputs;

    std::mutex lock;
    std::vector<Answer> heard;    // for the output being asked, under `lock`
};
