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

    // Lets polls pass for `worker`, at most `maxPolls`: the real clock one, of
    // 1 ms, which ends sooner once `done` holds or the worker is asked to exit.
    // Returns how many passed (a simulated clock passes at once the polls in
    // which nothing can happen).
    virtual int poll (juce::Thread& worker, const std::function<bool()>& done, int maxPolls) = 0;

    // The system's clock.
    static std::shared_ptr<PollClock> real();
};
