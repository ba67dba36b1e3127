#include "UpdateWatcher.h"

#include "../codec/SysExRequests.h"
#include "../panel/MainComponent.h"

#include <utility>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
}   // namespace

UpdateWatcher::UpdateWatcher (PanelServices::PollLimits l, int fixedBytesPerSecond) : limits (l), sendRate (fixedBytesPerSecond) {}

void UpdateWatcher::requestSent (Request request, std::uint32_t, std::uint32_t length, int sendNumber)
{
    if (request == Request::erase)
        eraseSent = true;

    const double now = nowMs();
    const std::lock_guard<std::mutex> guard (lock);
    if (sendNumber <= 1 || ! wait.waiting)
        wait.sinceMs = now;
    wait.waiting = true;
    wait.request = request;
    // A Code packet is sent again while sends are left; the other requests once.
    // (Each wait has its share for the cable; the other requests are at most 16 bytes long.)
    const int codeWait = limits.forRequest (limits.codePacket, SysExRequests::codePacketWireBytes ((int) length), 0, sendRate);
    wait.givesUpMs = request == Request::code
                         ? now + (double) codeWait * (MainComponent::sendsPerCodePacket - sendNumber + 1)
                         : now + (double) limits.forRequest (limits.request, SysExRequests::eraseRequestLength + 2);
}

void UpdateWatcher::replyReceived (int, double)
{
    const std::lock_guard<std::mutex> guard (lock);
    wait.waiting = false;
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
    if (std::exchange (rateBasePending, false))
    {
        const std::lock_guard<std::mutex> guard (lock);
        base = { written, nowMs() };
    }
    const int tenth = total > 0 ? (int) ((juce::int64) written * 10 / total) : 10;
    if (tenth > lastTenth)
    {
        lastTenth = tenth;
        const std::lock_guard<std::mutex> guard (lock);
        tenths.push_back ({ written, nowMs() });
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
    return wait;
}
