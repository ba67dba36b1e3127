#pragma once

#include "../panel/PanelServices.h"
#include "../panel/UpdateListener.h"

#include <atomic>
#include <mutex>
#include <vector>

// What the command line follows of an update: the bytes written (and the
// tenths of the total crossed, so that a display printing a line per tenth
// misses none however fast the update runs), the reply being waited for and
// when that wait gives up, and whether anything on the device may have changed.
// Told on the worker thread; read on the message thread.
class UpdateWatcher : public UpdateListener
{
public:
    explicit UpdateWatcher (PanelServices::PollLimits limits);

    void requestSent (Request request, std::uint32_t address, std::uint32_t length, int sendNumber) override;
    void replyReceived (int status, double msSinceSend) override;
    void progressed (int bytesWritten, int totalBytes) override;
    void updateEnded (End end, Failure failure, const juce::String& text) override;
    void deviceIdentified (const DecodedReply::Identity& identity, bool) override;

    // The byte counts (and when, in ms of the high-resolution counter) at the
    // tenths crossed since the last call.
    struct Point { int written; double ms; };
    std::vector<Point> takeTenths();

    int getBytesWritten() const noexcept { return bytesWritten; }

    // True once an Erase request was sent: from then on the device's flash may
    // differ from what it held, and an update that stops needs a new one.
    bool mayHaveChangedTheDevice() const noexcept { return eraseSent; }

    // The reply awaited now: since when (the first send of the request) and
    // when the update gives up waiting (after the last send's poll limit).
    struct Wait
    {
        bool waiting = false;
        Request request = Request::identity;
        double sinceMs = 0, givesUpMs = 0;
    };
    Wait currentWait() const;

    // How the update ended, once it has.
    struct Ending
    {
        bool ended = false;
        End end = End::interrupted;
        Failure failure = Failure::none;
        juce::String text;   // the box's text; empty when interrupted
    };
    Ending ending() const;

    // What the device answered to the Identity request, once it has.
    struct Answer
    {
        bool answered = false;
        DecodedReply::Identity identity;
    };
    Answer answer() const;

private:
    PanelServices::PollLimits limits;
    std::atomic<int> bytesWritten { 0 };
    std::atomic<bool> eraseSent { false };
    int lastTenth = 0;   // worker thread only
    mutable std::mutex lock;
    std::vector<Point> tenths;
    Wait wait;
    Ending end;
    Answer identified;
};
