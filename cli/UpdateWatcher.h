#pragma once

#include "../clock/PollClock.h"
#include "../updatelog/UpdateListener.h"

#include <atomic>
#include <mutex>
#include <vector>

// What the command line follows of an update: the bytes written (and the
// tenths of the total crossed, so that a display printing a line per tenth
// misses none however fast the update runs), the reply being waited for and
// when that wait gives up, and whether anything on the device may have changed.
// Told on the worker thread; read on the message thread. The waits are the
// worker's own, as it tells them (waitStarted, waitPolled): the watcher
// follows them, it does not model them.
class UpdateWatcher : public UpdateListener
{
public:
    // `fixedBytesPerSecond`: the rate the user fixed for the sends; 0: none.
    // `clock`: what the watcher's times are measured on.
    explicit UpdateWatcher (int fixedBytesPerSecond = 0, std::shared_ptr<PollClock> clock = PollClock::real());

    void requestSent (Request request, std::uint32_t address, std::uint32_t length, int sendNumber) override;
    void waitStarted (const UpdateListener::Wait& started) override;
    void waitPolled (int polls) override;
    void replyReceived (int status, double msSinceSend) override;
    void replyMissing (double msSinceSend) override;
    void progressed (int bytesWritten, int totalBytes) override;
    void updateEnded (End end, Failure failure, const juce::String& text) override;
    void deviceIdentified (const DecodedReply::Identity& identity, bool) override;
    void sendRateLowered (const SendRateSearch::Change& change) override;

    // Now, on the watcher's clock.
    double nowMs() const { return clock->nowMs(); }
    // The time at `atMs` less the time spent waiting on lost replies (the
    // waits that ended without one, the marker's) and less the wait going
    // on: what the sends' rate is measured on.
    double activeMs (double atMs) const;

    // The byte counts (and when, in activeMs) at the tenths crossed since the
    // last call.
    struct Point { int written; double ms; };
    std::vector<Point> takeTenths();

    // The rate the sends keep to now (the user's, or the one the update
    // found); 0: as fast as the output takes them.
    int getSendRate() const noexcept { return sendRate; }
    // The sentences saying why the rate was lowered, since the last call.
    juce::StringArray takeRateNotices();
    // Where the time left is measured from: the bytes written and when, at
    // the first progress at the rate now kept (the start: 0 bytes at -1 ms).
    Point rateBase() const;

    int getBytesWritten() const noexcept { return bytesWritten; }

    // True once an Erase request was sent: from then on the device's flash may
    // differ from what it held, and an update that stops needs a new one.
    bool mayHaveChangedTheDevice() const noexcept { return eraseSent; }

    // The reply awaited now: since when (the first send of the request) and
    // when the update gives up waiting: after the polls left of this send's
    // wait and of the sends still to come, each at the length the polls have
    // lasted so far in this update (1 ms until a hundred have been measured).
    struct Wait
    {
        bool waiting = false;
        Request request = Request::identity;
        bool marker = false;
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
    double measuredPollMs() const;   // under the lock
    void endOfSendWait (double now, bool lost);   // under the lock

    std::shared_ptr<PollClock> clock;
    std::atomic<int> bytesWritten { 0 };
    std::atomic<bool> eraseSent { false };
    std::atomic<int> sendRate { 0 };
    bool rateBasePending = false;   // worker thread only
    Point base { 0, -1.0 };
    juce::StringArray rateNotices;
    int lastTenth = 0;   // worker thread only
    mutable std::mutex lock;
    std::vector<Point> tenths;
    Wait wait;
    UpdateListener::Wait told;   // the worker's last wait
    double sendMs = 0;           // when the wait for this send started
    int polled = 0;              // its polls so far, as told
    double polledAtMs = 0;       // when they were told
    double pastPollMs = 0;       // the waits that ended: their time and polls
    double pastPolls = 0;
    double lostMs = 0;
    Ending end;
    Answer identified;
};
