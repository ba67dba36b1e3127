#include "PollClock.h"

namespace
{
class RealPollClock : public PollClock
{
public:
    double nowMs() override { return juce::Time::getMillisecondCounterHiRes(); }

    // The MIDI callback and the exit request wake the worker at once
    // (Thread::notify); a wake-up that brings neither sleeps on to the end of
    // the poll, so that `n` polls always last at least `n` ms.
    int poll (juce::Thread& worker, const std::function<bool()>& done, int) override
    {
        const double pollEnd = nowMs() + 1.0;
        do
            worker.wait (1);
        while (! done() && ! worker.threadShouldExit() && nowMs() < pollEnd);
        return 1;
    }
};
} // namespace

std::shared_ptr<PollClock> PollClock::real()
{
    static const auto clock = std::make_shared<RealPollClock>();
    return clock;
}
