#include "DeviceFinder.h"

#include "../codec/SysExRequests.h"
#include "../panel/UpdateListener.h"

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

    std::vector<Answer> answers;
    for (const auto& output : midi.getOutputDevices())
    {
        auto port = midi.openOutput (output.identifier);
        if (port == nullptr)
            continue;
        {
            const std::lock_guard<std::mutex> guard (lock);
            heard.clear();
        }
        port->sendMessageNow (juce::MidiMessage::createSysExMessage (exd_id, (int) sizeof (exd_id)));
        juce::Thread::sleep (listenMs);

        const std::lock_guard<std::mutex> guard (lock);
        for (auto answer : heard)
        {
            answer.output = output;
            answers.push_back (answer);
        }
        heard.clear();
    }

    for (auto& input : inputs)
        input.port->stop();   // no answer is taken after the search
    return answers;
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
    }
}

std::vector<DeviceFinder::Answer> DeviceFinder::units (const std::vector<Answer>& answers, bool accepted)
{
    std::vector<Answer> result;
    for (const auto& answer : answers)
        if (answer.accepted == accepted)
            result.push_back (answer);
    return result;
}

juce::String DeviceFinder::describe (const Answer& answer)
{
    if (answer.accepted)
        return "model 0x" + juce::String::toHexString (answer.model).toUpperCase() + ", revision "
             + UpdateListener::revisionOf (answer.identity);
    return UpdateListener::describe (answer.identity);
}
