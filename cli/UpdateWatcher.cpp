/*
 * Turns the worker's calls into figures the display can ask for at any moment. A wait runs from
 * waitStarted() through waitPolled() to replyReceived() or replyMissing(), which close it in
 * endOfSendWait(); the sums kept there feed the active time and the estimate of when the update
 * gives up. The state shared between the threads is either atomic or under `lock`, and the take...
 * methods empty what they return, so that a notice or a tenth is handed over once.
 */
#include "UpdateWatcher.h"

#include <utility>

UpdateWatcher::UpdateWatcher (int fixedBytesPerSecond, std::shared_ptr<PollClock> c)
    : clock (std::move (c)), sendRate (fixedBytesPerSecond)
{
}

void UpdateWatcher::requestSent (Request request, std::uint32_t, std::uint32_t, int)
{
    // Set at the sending, not at the reply: a device may have erased although its reply was lost.
    if (request == Request::erase)
        eraseSent = true;
}

void UpdateWatcher::waitStarted (const UpdateListener::Wait& started)
{
    const double now = nowMs();
    const std::lock_guard<std::mutex> guard (lock);
    // A resend goes on with the silence of the sends before it.
    if (started.sendNumber <= 1 || ! wait.waiting)
        wait.sinceMs = now;
    wait.waiting = true;
    wait.request = started.request;
    wait.marker = started.marker;
    told = started;
    // Both times start equal, so the new wait adds nothing to the measured poll time until polls
    // are told.
    sendMs = polledAtMs = now;
    polled = 0;
}

void UpdateWatcher::waitPolled (int polls)
{
    const double now = nowMs();
    const std::lock_guard<std::mutex> guard (lock);
    // `polls` is the count so far in this wait, so it replaces the old value instead of adding to
    // it.
    polled = polls;
    polledAtMs = now;
}

// The wait for one send is over: its polls measure the polls' length, and its
// time is lost when no reply came or the reply only settled a resend.
void UpdateWatcher::endOfSendWait (double now, bool lost)
{
    // Takes the time up to the last telling only, because `polled` knows of no later polls; time
    // and count must cover the same stretch.
    pastPollMs += polledAtMs - sendMs;
    pastPolls += polled;
    polled = 0;
    if (lost || wait.marker)
        lostMs += now - sendMs;
}

void UpdateWatcher::replyReceived (int, double)
{
    const double now = nowMs();
    const std::lock_guard<std::mutex> guard (lock);
    // A reply that comes while no wait is on must not add an old wait to the sums again.
    if (wait.waiting)
        endOfSendWait (now, false);
    wait.waiting = false;
}

void UpdateWatcher::replyMissing (double)
{
    const double now = nowMs();
    const std::lock_guard<std::mutex> guard (lock);
    if (wait.waiting)
        endOfSendWait (now, true);
    // Still waiting: on the next send's wait (its limit left), or the update
    // gives up now (none left).
    told.polls = 0;
    // Moving sendMs on by the time just added to lostMs keeps activeMs() still: sent at 1000 and
    // lost at 1300, it gives 1000 before and 1300 - 300 = 1000 after.
    sendMs = polledAtMs = now;
}

double UpdateWatcher::measuredPollMs() const
{
    // Joins the ended waits with the one going on: 200 polls in 260 ms give 1.3 ms. Call it only
    // while waiting, since after a reply the last wait's span is still in polledAtMs - sendMs and
    // would count twice.
    const double polls = pastPolls + polled;
    return polls >= UpdateListener::pollsPerTell ? (pastPollMs + polledAtMs - sendMs) / polls : 1.0;
}

double UpdateWatcher::activeMs (double atMs) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (wait.waiting ? juce::jmin (atMs, sendMs) : atMs) - lostMs;
}

void UpdateWatcher::updateEnded (End how, Failure failure, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    wait.waiting = false;
    end = { true, how, failure, text };
}

void UpdateWatcher::deviceIdentified (const DecodedReply::Identity& identity, bool)
{
    const std::lock_guard<std::mutex> guard (lock);
    identified = { true, identity };
}

UpdateWatcher::Answer UpdateWatcher::answer() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return identified;
}

UpdateWatcher::Ending UpdateWatcher::ending() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return end;
}

void UpdateWatcher::sendRateLowered (const SendRateSearch::Change& change)
{
    sendRate = change.bytesPerSecond;
    // The new base is set by the next progressed(), so bytes sent at the old rate do not distort
    // the time left.
    rateBasePending = true;
    const std::lock_guard<std::mutex> guard (lock);
    rateNotices.add (SendRateSearch::describe (change));
}

juce::StringArray UpdateWatcher::takeRateNotices()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::exchange (rateNotices, {});
}

UpdateWatcher::Point UpdateWatcher::rateBase() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return base;
}

void UpdateWatcher::progressed (int written, int total)
{
    bytesWritten = written;
    // activeMs() takes the lock itself and std::mutex is not recursive, so it has to be called
    // before the guards below.
    const double active = activeMs (nowMs());
    if (std::exchange (rateBasePending, false))
    {
        const std::lock_guard<std::mutex> guard (lock);
        base = { written, active };
    }
    // Widened because written * 10 would overflow an int above 214,748,364 bytes. A total of 0
    // counts as complete.
    const int tenth = total > 0 ? (int) ((juce::int64) written * 10 / total) : 10;
    // A jump over several tenths leaves one point: from 5% to 35%, tenth goes from 0 to 3 and a
    // single entry is added.
    if (tenth > lastTenth)
    {
        lastTenth = tenth;
        const std::lock_guard<std::mutex> guard (lock);
        tenths.push_back ({ written, active });
    }
}

std::vector<UpdateWatcher::Point> UpdateWatcher::takeTenths()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::exchange (tenths, {});
}

UpdateWatcher::Wait UpdateWatcher::currentWait() const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto now = wait;
    // With 1000 polls allowed, 200 done, 500 to come and 1.3 ms a poll, it gives up 1300 * 1.3 =
    // 1690 ms after the last telling.
    if (wait.waiting)
        now.givesUpMs = polledAtMs + (told.polls - polled + told.pollsAfter) * measuredPollMs();
    return now;
}
