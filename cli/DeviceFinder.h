#pragma once

#include "../codec/ReplyDecoder.h"
#include "../midi/MidiDeviceSystem.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// Finds the units connected: sends the Identity request (the bytes an update
// starts with) to each MIDI output in turn while listening on every input, and
// pairs each output with the inputs that answer it. Only Identity replies
// count, so an echo of the request itself (a loopback such as "Midi Through"
// connected back) is never taken for an answer. It talks to MIDI only through
// the MidiDeviceSystem seam, and sends nothing unless asked to find.
//
// An output is left as soon as its answers are in (the first, then `settleMs`
// without another); only a silent output costs the whole `listenMs`. An answer
// that may belong to the output before (that one was silent: its unit may have
// answered late; or the input already answered another output) is checked:
// the output is asked again, and only an input that answers two requests in a
// row is paired with it (at most `maximumAsks` requests in all). An answer
// that no output could be paired with means a unit answered later than
// `listenMs`: then every output that stayed silent is asked once more, with
// `lateListenFactor` times the wait, and confirmed the same way, so a unit
// slowed down by a busy machine is still found (the search costs more only
// when an answer came late).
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

    // `listenMs`: how long an output that stays silent is listened to.
    DeviceFinder (MidiDeviceSystem& midi, int listenMs);

    // How long an output's answers may follow one another: the answers of
    // several devices on one output (a MIDI thru chain) come within it.
    static constexpr int settleMs = 10;
    // Requests to one output whose answers are in doubt, at most.
    static constexpr int maximumAsks = 4;
    // The wait of the second round, in times `listenMs`.
    static constexpr int lateListenFactor = 5;
    ~DeviceFinder() override;

    // Every answer, output by output in the system's order; blocks for about
    // an answer's time per answering output and `listenMs` per silent one
    // (and then `lateListenMs()` more per silent one if an answer came late).
    std::vector<Answer> find();

    // The answers of accepted units; of the other devices.
    static std::vector<Answer> units (const std::vector<Answer>& answers);
    static std::vector<Answer> otherDevices (const std::vector<Answer>& answers);

    // "model 0x6E, revision 02 00 00 00" or "family 41 00, member 19 00, ..."
    static juce::String describe (const Answer& answer);

private:
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;
    // Sends the request to `port` and returns the answers heard for it: the
    // first within `waitMs`, the rest within `settleMs` of each other.
    std::vector<Answer> ask (MidiOutputPort& port, int waitMs);
    // The answers of `heardFirst` that are this output's: the port is asked
    // again, and only inputs that answer two requests in a row count (at most
    // `maximumAsks` requests in all); none when no two agree.
    std::vector<Answer> confirm (MidiOutputPort& port, std::vector<Answer> heardFirst, int waitMs);
    // Answers heard that no output was paired with.
    void noteLateAnswer();
    bool lateAnswerHeard();
    int lateListenMs() const { return listenMs * lateListenFactor; }

    MidiDeviceSystem& midi;
    int listenMs;

    struct OpenInput
    {
        juce::MidiDeviceInfo info;
        std::unique_ptr<MidiInputPort> port;
    };
    std::vector<OpenInput> inputs;

    std::mutex lock;
    std::condition_variable answered;
    std::vector<Answer> heard;    // for the output being asked, under `lock`
    int lateAnswers = 0;          // under `lock`
};
