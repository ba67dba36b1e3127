#pragma once

#include "../codec/ReplyDecoder.h"
#include "../midi/SendRateSearch.h"

#include <juce_core/juce_core.h>

// What the update procedure reports as it runs: every request sent, every reply
// or missing reply, the replies awaited after a resend, progress and the end.
// The update log and the command line's progress display listen; the panel
// only reports. All calls come from the worker thread, in order.
class UpdateListener
{
public:
    enum class Request { identity, updateMode, erase, code, completion };

    struct Start
    {
        juce::String inputName, outputName;
        juce::StringArray imageNames, imageDigests;   // FS, Main, MAIN_INFO, Preset
        juce::Array<int> imageSizes;
        int totalBytes = 0;
    };

    enum class End { completed, failed, interrupted };
    // Which failure ended a failed update; each has its own box text.
    enum class Failure { none, timeOut, illegalDevice, notInUpdateMode, transferError };

    virtual ~UpdateListener() = default;

    virtual void updateStarted (const Start&) {}
    // `sendNumber` counts the sends of the same request: 2 and up are resends.
    virtual void requestSent (Request, std::uint32_t /*address*/, std::uint32_t /*length*/, int /*sendNumber*/) {}
    // A wait for a reply starts, just after its request was sent. The worker's
    // own schedule (PanelServices::PollLimits), told as it runs it, so that no
    // listener models it a second time.
    struct Wait
    {
        Request request = Request::identity;
        // The marker: an Identity request that settles which request each
        // reply answered, after a resent Code packet.
        bool marker = false;
        int sendNumber = 1;
        int polls = 0;        // this wait's limit
        int pollsAfter = 0;   // the limits of the sends left should none come
    };
    virtual void waitStarted (const Wait&) {}
    // The polls passed in the wait so far, told every `pollsPerTell` polls
    // or so (a poll lasts 1 ms on an idle machine, longer on a busy one).
    virtual void waitPolled (int /*polls*/) {}
    static constexpr int pollsPerTell = 100;
    virtual void replyReceived (int /*status*/, double /*msSinceSend*/) {}
    virtual void replyMissing (double /*msSinceSend*/) {}
    // The Identity reply's bytes, and whether the device table accepts them.
    virtual void deviceIdentified (const DecodedReply::Identity&, bool /*accepted*/) {}
    // After a resent Code packet was acknowledged: replies to its earlier sends.
    virtual void earlierRepliesAwaited (int /*received*/, int /*owed*/, double /*ms*/) {}
    // More Status replies came than requests were sent: one answers nothing the
    // updater sent, and the update fails.
    virtual void repliesUnmatched (int /*received*/, int /*sent*/) {}
    // The sends go no faster than `change.bytesPerSecond` from now on: long
    // packets did not get through at the rate before (SendRateSearch).
    virtual void sendRateLowered (const SendRateSearch::Change& /*change*/) {}
    // The MIDI output did not make the last send, for this reason (a line
    // each): the send counts as lost, and the wait for its reply goes on as usual.
    virtual void sendNotMade (const juce::String& /*reasons*/) {}
    virtual void progressed (int /*bytesWritten*/, int /*totalBytes*/) {}
    // Told the moment the outcome is known, before any box shows it. `text`
    // is the box's text; empty when interrupted. `failure` is none unless
    // `end` is failed.
    virtual void updateEnded (End, Failure, const juce::String& /*text*/) {}
    // The box that showed the outcome on screen was dismissed (after updateEnded).
    virtual void boxDismissed() {}

    static const char* nameOf (Request request);
};
