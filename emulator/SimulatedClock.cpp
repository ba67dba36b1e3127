#include "SimulatedClock.h"

#include <cmath>

double SimulatedClock::nowMs()
{
    const std::lock_guard<std::mutex> guard (lock);
    return now;
}

int SimulatedClock::poll (juce::Thread&, const std::function<bool()>&, int maxPolls)
{
    // Up to the poll in which the next event falls due (a poll sees what came
    // before its end), and no further than the wait allows.
    int polls = juce::jmax (1, maxPolls);
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! events.empty())
            polls = juce::jlimit (1, polls, (int) std::ceil (events.begin()->first - now));
    }
    advanceTo (nowMs() + polls);
    return polls;
}

void SimulatedClock::schedule (double dueMs, std::function<void()> event)
{
    const std::lock_guard<std::mutex> guard (lock);
    events.emplace (dueMs, std::move (event));
}

void SimulatedClock::advanceTo (double ms)
{
    for (;;)
    {
        std::function<void()> event;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (events.empty() || events.begin()->first > ms)
            {
                if (ms > now)
                    now = ms;
                return;
            }
            // The clock stands at the event's time while it runs.
            if (events.begin()->first > now)
                now = events.begin()->first;
            event = std::move (events.begin()->second);
            events.erase (events.begin());
        }
        event();
    }
}
