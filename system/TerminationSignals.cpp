#include "TerminationSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <csignal>
#include <vector>

namespace
{
std::atomic<bool> terminationRequested { false };

extern "C" void requestTermination (int)
{
    terminationRequested = true;
}
} // namespace

struct TerminationSignals::Saved
{
    std::vector<std::pair<int, struct sigaction>> handlers;
};

TerminationSignals::TerminationSignals (std::function<void()> callback, bool includingInterrupt)
    : onSignal (std::move (callback)), saved (std::make_unique<Saved>())
{
    if (! onSignal)
        onSignal = []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        };

    std::vector<int> signals { SIGTERM, SIGHUP };
    if (includingInterrupt)
        signals.push_back (SIGINT);

    terminationRequested = false;
    for (int signal : signals)
    {
        struct sigaction action {};
        action.sa_handler = requestTermination;
        sigemptyset (&action.sa_mask);
        struct sigaction previous {};
        if (sigaction (signal, &action, &previous) == 0)
            saved->handlers.emplace_back (signal, previous);
    }
    startTimer (50);
}

TerminationSignals::~TerminationSignals()
{
    stopTimer();
    for (auto& [signal, previous] : saved->handlers)
        sigaction (signal, &previous, nullptr);
}

void TerminationSignals::timerCallback()
{
    if (terminationRequested.exchange (false))
        onSignal();
}
