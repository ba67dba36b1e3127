// The panel's request builders and its decoder of the device's replies.
#include "MainComponent.h"

#include "../codec/ReplyDecoder.h"
#include "../codec/SysExRequests.h"

int MainComponent::createCodePacketMessage (unsigned int address, int length, const unsigned char* data)
{
    return SysExRequests::buildCodePacket (sendBuffer.get(), deviceId.load (std::memory_order_acquire),
                                           address, length, data);
}

void MainComponent::createRomEraseMessage (unsigned int address, unsigned int size)
{
    SysExRequests::buildRomErase (sendBuffer.get(), deviceId.load (std::memory_order_acquire), address, size);
}

int MainComponent::createUpdateModeMessage()
{
    return SysExRequests::buildShortRequest (sendBuffer.get(), exd_versionup, deviceId.load (std::memory_order_acquire));
}

int MainComponent::createCompletionMessage()
{
    return SysExRequests::buildShortRequest (sendBuffer.get(), exd_processed, deviceId.load (std::memory_order_acquire));
}

// Runs on the MIDI input's thread: compares bytes and stores integers, nothing else.
void MainComponent::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    if (source == nullptr || source != midiInput.get() || ! message.isSysEx())
        return;

    const auto reply = DecodedReply::decode (message.getRawData(), message.getRawDataSize(),
                                             deviceId.load (std::memory_order_acquire));
    // Until the device is identified only an Identity reply answers; from then
    // on only the device's Status replies, each of them counted.
    const bool counting = countingStatusReplies.load (std::memory_order_acquire);
    if (counting && reply.kind == DecodedReply::Kind::identity)
    {
        // The identified device's answer to a marker; another device's is not.
        if (reply.identity.pack() != identityBytes.load (std::memory_order_acquire))
            return;
        statusRepliesBeforeMarkerReply.store (repliesReceived.load (std::memory_order_acquire), std::memory_order_release);
        markerReplies.fetch_add (1, std::memory_order_release);
        notify();
        return;
    }
    if (reply.kind != (counting ? DecodedReply::Kind::status : DecodedReply::Kind::identity))
        return;

    // The first reply after a request is its answer; any later one is only
    // counted. The model byte is published before the status that announces it.
    if (replyStatus.load (std::memory_order_acquire) == ReplyStatus::waiting)
    {
        if (reply.kind == DecodedReply::Kind::identity)
        {
            identityBytes.store (reply.identity.pack(), std::memory_order_release);
            identityRevisionSize.store (reply.identity.revisionSize, std::memory_order_release);
        }
        if (reply.deviceId >= 0)
            deviceId.store (reply.deviceId, std::memory_order_release);
        replyStatus.store (reply.status, std::memory_order_release);
    }
    if (counting)
        repliesReceived.fetch_add (1, std::memory_order_release);
    notify();   // wakes the worker's wait at once
}
