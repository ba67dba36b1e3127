/*
 * Shows one unit's progress, polled from its watcher by a timer. A terminal gets one line redrawn
 * in place, shortened to fit its width; other output gets a line for each tenth reached and a
 * notice for each long spell of waiting. The rate and the time left are worked out anew for each
 * line from the bytes written and the watcher's times.
 */
#include "ProgressDisplay.h"

#include "../codec/SysExRequests.h"
#include "../device/DeviceFirmData.h"

#include <cmath>

namespace
{
// Whole seconds: a time waited rounded down, a time left rounded up, so the
// two never claim more than is true.
juce::String secondsWaited (double ms)
{
    // 2900 ms waited shows as 2 s.
    return juce::String ((int) std::floor (ms / 1000.0)) + " s";
}

juce::String secondsLeft (double ms)
{
    // 2100 ms left shows as 3 s; a deadline already past shows as 0 s, not a negative time.
    return juce::String ((int) std::ceil (juce::jmax (0.0, ms) / 1000.0)) + " s";
}

juce::String join (std::initializer_list<juce::String> parts)
{
    juce::String text;
    for (const auto& part : parts)
        if (part.isNotEmpty())
            text << (text.isEmpty() ? "" : "  ") << part;
    return text;
}
} // namespace

ProgressDisplay::ProgressDisplay (Console& c, UpdateWatcher& w, int total, double quiet, const juce::String& p, int s)
    : console (c), watcher (w), totalBytes (total), quietMs (quiet), prefix (p), slot (s), startMs (w.activeMs (w.nowMs()))
{
    startTimer (200);
}

ProgressDisplay::~ProgressDisplay()
{
    stopTimer();
}

void ProgressDisplay::finish()
{
    // Must come before `finished` is set, since `update` does nothing from then on.
    update();
    stopTimer();
    finished = true;
}

void ProgressDisplay::update()
{
    if (finished)
        return;
    const double now = watcher.nowMs();
    const auto wait = watcher.currentWait();
    // In a terminal the wait is shown only once it has lasted `quietMs`, so ordinary short waits
    // do not flicker in the line.
    const bool quiet = wait.waiting && now - wait.sinceMs >= quietMs;
    for (const auto& notice : watcher.takeRateNotices())
        console.line (prefix + notice);

    if (console.isTerminal())
    {
        console.progress (line (watcher.getBytesWritten(), watcher.activeMs (now), quiet ? describeWait (wait, now, true) : juce::String()), slot);
        return;
    }

    for (const auto& point : watcher.takeTenths())
        console.progress (line (point.written, point.ms, {}), slot);

    // A line each `quietMs` of one wait.
    if (wait.sinceMs != noticedWaitSince)
    {
        // A different start time means a different wait, so its notices are counted from zero.
        noticedWaitSince = wait.sinceMs;
        quietNoticesPrinted = 0;
    }
    // With `quietMs` at 5000 and 12000 ms waited the quotient is 2, so a notice is due if fewer
    // than two were counted. Setting the count to the quotient means a late tick prints one
    // notice, not one for each spell missed.
    if (wait.waiting && (int) ((now - wait.sinceMs) / quietMs) > quietNoticesPrinted)
    {
        quietNoticesPrinted = (int) ((now - wait.sinceMs) / quietMs);
        console.progress (prefix + describeWait (wait, now, false), slot);
    }
}

juce::String ProgressDisplay::line (int written, double atMs, const juce::String& waiting) const
{
    // With nothing to send the update counts as complete, which also avoids dividing by zero.
    const double fraction = totalBytes > 0 ? (double) written / totalBytes : 1.0;
    // Measured since the rate now kept was taken up: what came before it
    // (faster, or the waits that found it) says nothing of the rest.
    auto base = watcher.rateBase();
    // Falls back to the display's start when there is no base, or when the point shown lies before
    // it: a tenth reached earlier would otherwise give a negative rate.
    if (base.ms < 0 || base.written > written)
        base = { 0, startMs };
    const double elapsed = (atMs - base.ms) / 1000.0;
    const double rate = elapsed > 0 ? (written - base.written) / elapsed : 0.0;

    const auto progress = juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%  " + juce::String (written)
                        + "/" + juce::String (totalBytes) + " bytes";
    const auto rateText = juce::String (rate / 1000.0, 1) + " kB/s";
    juce::String timeLeft;
    if (rate > 0 && written < totalBytes)
    {
        // Paced sends carry at most the paced rate, with the packets' packing.
        double seconds = (totalBytes - written) / rate;
        // The longer of two estimates is taken: the measured rate, and the paced rate applied to
        // the remaining bytes scaled up by a full packet's size on the wire over its data size.
        if (const int paced = watcher.getSendRate(); paced > 0)
            seconds = juce::jmax (seconds, (double) SysExRequests::codePacketWireBytes (DeviceFirmData::getPacketSize())
                                               / DeviceFirmData::getPacketSize()
                                               * (totalBytes - written) / paced);
        // 75.4 seconds rounds to 75 and shows as 1:15 left.
        const int left = (int) std::lround (seconds);
        timeLeft = juce::String (left / 60) + ":" + juce::String (left % 60).paddedLeft ('0', 2) + " left";
    }
    // The prefix takes its share of the width first. At least 1 is passed on, because `fit` takes
    // 0 to mean no limit, as for output that is not a terminal.
    const int width = console.isTerminal() ? console.width() : 0;
    return prefix + fit (progress, rateText, timeLeft, waiting, width > 0 ? juce::jmax (1, width - prefix.length()) : 0);
}

juce::String ProgressDisplay::describeWait (const UpdateWatcher::Wait& wait, double now, bool brief) const
{
    const auto waited = secondsWaited (now - wait.sinceMs);
    const auto left = secondsLeft (wait.givesUpMs - now);
    const juce::String request = wait.marker ? "marker" : UpdateListener::nameOf (wait.request);
    if (brief)
        return request + ": no reply for " + waited + ", gives up in " + left;
    const auto awaited = wait.marker ? juce::String ("the marker after a resend") : "the " + request + " request";
    return "No reply to " + awaited + " for " + waited + "; the update gives up in " + left + ".";
}

juce::String ProgressDisplay::fit (const juce::String& progress, const juce::String& rate, const juce::String& timeLeft,
                                   const juce::String& waiting, int width)
{
    // Tried from fullest to shortest: the rate is dropped first, then the time left, while the
    // wait is kept. If even the shortest is too wide, it is cut off at the width.
    for (const auto& candidate : { join ({ progress, rate, timeLeft, waiting }),
                                   join ({ progress, timeLeft, waiting }),
                                   join ({ progress, waiting }) })
        if (width <= 0 || candidate.length() <= width)
            return candidate;
    return join ({ progress, waiting }).substring (0, width);
}
