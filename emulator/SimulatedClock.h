#pragma once

#include "../clock/PollClock.h"

#include <functional>
#include <map>
#include <mutex>

// Simulated time for the update's waits and the emulated device's replies: a
// poll moves the clock on by 1 ms and runs, on the polling thread, whatever
// the emulated device has scheduled until then; polls in which nothing is due
// pass at once, as many as the wait allows. A whole update over a DIN cable,
// with every time-out on the way, runs in milliseconds, and the same way every
// time.
class SimulatedClock : public PollClock
{
public:
    double nowMs() override;
    int poll (juce::Thread& worker, const std::function<bool()>& done, int maxPolls) override;

    // Runs `event` once the clock reaches `dueMs` (events due at the same time
    // in the order they were scheduled).
    void schedule (double dueMs, std::function<void()> event);

private:
    // Moves the clock on to `ms`, running what falls due on the way.
    void advanceTo (double ms);

    std::mutex lock;
    double now = 0;
    std::multimap<double, std::function<void()>> events;
};
