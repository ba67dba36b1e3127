#include "SimulatedClock.h"

double SimulatedClock::nowMs()
{
    const std::lock_guard<std::mutex> guard (lock);
    return now;
}

void SimulatedClock::poll (juce::Thread&, const std::function<bool()>&)
{
    advanceTo (nowMs() + 1.0);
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

size_t SimulatedClock::pending()
{
    const std::lock_guard<std::mutex> guard (lock);
    return events.size();
}
