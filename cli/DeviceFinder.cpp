#include "DeviceFinder.h"

#include "../codec/IdentityText.h"
#include "../codec/SysExRequests.h"

#include <chrono>

DeviceFinder::DeviceFinder (MidiDeviceSystem& m, int ms) : midi (m), listenMs (ms) {}

DeviceFinder::~DeviceFinder() = default;   // the inputs were stopped when the search ended

std::vector<DeviceFinder::Answer> DeviceFinder::find()
{
    // Every input listens for the whole search: a unit may answer on an input
    // named unlike its output.
    for (const auto& info : midi.getInputDevices())
        if (auto port = midi.openInput (info.identifier, *this))
            inputs.push_back ({ info, std::move (port) });
    for (auto& input : inputs)
        input.port->start();

    const auto outputs = midi.getOutputDevices();
    std::vector<std::vector<Answer>> answersOf ((size_t) outputs.size());   // by output
    std::vector<bool> silent ((size_t) outputs.size(), false);
    juce::StringArray inputsAnswered;
    const auto pair = [&] (size_t output, const std::vector<Answer>& heardNow)
    {
        for (auto answer : heardNow)
        {
            answer.output = outputs[(int) output];
            inputsAnswered.add (answer.input.identifier);
            answersOf[output].push_back (answer);
        }
    };

    bool previousSilent = false;
    for (size_t i = 0; i < answersOf.size(); ++i)
    {
        auto port = midi.openOutput (outputs[(int) i].identifier);
        if (port == nullptr)
            continue;
        auto heardNow = ask (*port, listenMs);

        // A late answer to the output before, or a unit heard on two outputs,
        // would pair an input with the wrong output.
        bool inDoubt = previousSilent && ! heardNow.empty();
        for (const auto& answer : heardNow)
            inDoubt = inDoubt || inputsAnswered.contains (answer.input.identifier);
        if (inDoubt)
            heardNow = confirm (*port, std::move (heardNow), listenMs);

        previousSilent = silent[i] = heardNow.empty();
        pair (i, heardNow);
    }

    // An answer no output could be paired with came from a unit answering
    // later than `listenMs` (a busy machine schedules its reply late): rather
    // than leave that unit out, every output that stayed silent is asked once
    // more with the longer wait, and paired only with an input that answers
    // two requests in a row.
    if (lateAnswerHeard())
        for (size_t i = 0; i < answersOf.size(); ++i)
            if (silent[i])
                if (auto port = midi.openOutput (outputs[(int) i].identifier))
                    if (auto heardNow = ask (*port, lateListenMs()); ! heardNow.empty())
                        pair (i, confirm (*port, std::move (heardNow), lateListenMs()));

    for (auto& input : inputs)
        input.port->stop();   // no answer is taken after the search

    std::vector<Answer> answers;
    for (const auto& ofOutput : answersOf)
        answers.insert (answers.end(), ofOutput.begin(), ofOutput.end());
    return answers;
}

bool DeviceFinder::lateAnswerHeard()
{
    const std::lock_guard<std::mutex> guard (lock);
    return lateAnswers > 0 || ! heard.empty();   // one that came after the last output's wait too
}

std::vector<DeviceFinder::Answer> DeviceFinder::confirm (MidiOutputPort& port, std::vector<Answer> heardFirst, int waitMs)
{
    // An earlier output's unit answers its one request once, so its late
    // answer can never be in two windows.
    auto heardNow = std::move (heardFirst);
    juce::StringArray inputsHeard;
    const auto note = [&inputsHeard] (const std::vector<Answer>& answers)
    {
        for (const auto& answer : answers)
            inputsHeard.addIfNotAlreadyThere (answer.input.identifier);
    };
    note (heardNow);

    std::vector<Answer> confirmed;   // none when never the same answer twice
    for (int asked = 1; asked < maximumAsks; ++asked)
    {
        const auto again = ask (port, waitMs);
        note (again);
        std::vector<Answer> both;
        for (const auto& answer : again)
            for (const auto& earlier : heardNow)
                if (earlier.input.identifier == answer.input.identifier)
                    both.push_back (answer);
        if (! both.empty() || again.empty())
        {
            confirmed = both;   // the inputs that answered twice in a row; or silence: none
            break;
        }
        heardNow = again;  // nothing agrees yet: ask once more
    }

    // An input heard and not paired answered late: somebody else's request.
    if ((int) confirmed.size() < inputsHeard.size())
        noteLateAnswer();
    return confirmed;
}

void DeviceFinder::noteLateAnswer()
{
    const std::lock_guard<std::mutex> guard (lock);
    ++lateAnswers;
}

std::vector<DeviceFinder::Answer> DeviceFinder::ask (MidiOutputPort& port, int waitMs)
{
    std::unique_lock<std::mutex> guard (lock);
    if (! heard.empty())
        ++lateAnswers;   // it came between two outputs' waits
    heard.clear();
    guard.unlock();
    port.sendMessageNow (juce::MidiMessage::createSysExMessage (exd_id, (int) sizeof (exd_id)));
    guard.lock();

    using Clock = std::chrono::steady_clock;
    const auto silentEnd = Clock::now() + std::chrono::milliseconds (waitMs);
    if (answered.wait_until (guard, silentEnd, [this] { return ! heard.empty(); }))
    {
        // Answers keep coming within settleMs of each other; then the output is done.
        for (size_t count = 0; count != heard.size();)
        {
            count = heard.size();
            answered.wait_for (guard, std::chrono::milliseconds (settleMs), [this, count] { return heard.size() != count; });
        }
    }
    auto result = std::move (heard);
    heard.clear();   // an answer that comes now is nobody's
    return result;
}

void DeviceFinder::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    if (! message.isSysEx())
        return;
    const auto reply = DecodedReply::decode (message.getRawData(), message.getRawDataSize(), 0);
    if (reply.kind != DecodedReply::Kind::identity)
        return;   // the echoed request (sub-ID 1) and everything else

    for (const auto& input : inputs)
    {
        if (input.port.get() != source)
            continue;
        Answer answer;
        answer.input = input.info;
        answer.identity = reply.identity;
        answer.accepted = reply.status == ReplyStatus::success;
        answer.model = reply.deviceId;
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& earlier : heard)
            if (earlier.input.identifier == answer.input.identifier)
                return;   // one answer per input and output
        heard.push_back (answer);
        answered.notify_all();
    }
}

namespace
{
std::vector<DeviceFinder::Answer> answersWhere (const std::vector<DeviceFinder::Answer>& answers, bool accepted)
{
    std::vector<DeviceFinder::Answer> result;
    for (const auto& answer : answers)
        if (answer.accepted == accepted)
            result.push_back (answer);
    return result;
}
} // namespace

std::vector<DeviceFinder::Answer> DeviceFinder::units (const std::vector<Answer>& answers)
{
    return answersWhere (answers, true);
}

std::vector<DeviceFinder::Answer> DeviceFinder::otherDevices (const std::vector<Answer>& answers)
{
    return answersWhere (answers, false);
}

juce::String DeviceFinder::describe (const Answer& answer)
{
    if (answer.accepted)
        return "model 0x" + juce::String::toHexString (answer.model).toUpperCase() + ", revision "
             + IdentityText::revision (answer.identity);
    return IdentityText::describe (answer.identity);
}
