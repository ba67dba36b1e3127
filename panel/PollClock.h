#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The clock the update's waits count their polls on. The real one sleeps 1 ms
// a poll and wakes at once when a reply or the exit request comes; a simulated
// one (the emulator's) lets a test or a fuzzer play hours of a slow link's
// waiting in no time.
class PollClock
{
public:
    virtual ~PollClock() = default;

    // Milliseconds since an arbitrary start.
    virtual double nowMs() = 0;

    // Lets one poll pass for `worker`: returns when 1 ms has passed, or sooner
    // once `done` holds or the worker is asked to exit.
    virtual void poll (juce::Thread& worker, const std::function<bool()>& done) = 0;

    // The system's clock.
    static std::shared_ptr<PollClock> real();
};
