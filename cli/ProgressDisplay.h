#pragma once

#include "Console.h"
#include "UpdateWatcher.h"

#include <juce_events/juce_events.h>

// Prints an update's progress from the message thread. On a terminal: one line
// redrawn in place every 200 ms (percent, bytes, rate, time left), shortened to
// the terminal's width rather than wrapped. Otherwise: a line at every tenth of
// the total. Either way a reply that keeps the update waiting longer than
// `quietMs` is not silence: the terminal line says so, other output gets a
// line each `quietMs`, with when the update will give up.
class ProgressDisplay : private juce::Timer
{
public:
    // `prefix` starts each line (a unit's number when several run); `slot` is
    // the display's line in the console's block of progress lines.
    ProgressDisplay (Console& console, UpdateWatcher& watcher, int totalBytes, double quietMs,
                     const juce::String& prefix = {}, int slot = 0);
    ~ProgressDisplay() override;

    // Brings the display up to date at once.
    void update();
    // Brings it up to date a last time, before the outcome is printed: from
    // then on it prints nothing (a redraw would repeat the last line below
    // the outcome).
    void finish();

    // The progress line out of its parts, fitted to `width` characters (0: no
    // limit): the rate goes first, then the time left, then the rest is cut.
    static juce::String fit (const juce::String& progress, const juce::String& rate, const juce::String& timeLeft,
                             const juce::String& waiting, int width);

private:
    void timerCallback() override { update(); }
    // `atMs`: in the watcher's active time (lost waits left out).
    juce::String line (int written, double atMs, const juce::String& waiting) const;
    juce::String describeWait (const UpdateWatcher::Wait& wait, double now, bool brief) const;

    Console& console;
    UpdateWatcher& watcher;
    int totalBytes;
    double quietMs;
    juce::String prefix;
    int slot;
    double startMs;   // active time
    int quietNoticesPrinted = 0;   // for the request waited for since `noticedWaitSince`
    double noticedWaitSince = -1;
    bool finished = false;
};
