/*
 * The handler sets one global flag, and a timer polls it every 50 ms and asks the running
 * application to quit.
 */
#include "TerminationSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <csignal>

namespace
{
std::atomic<bool> terminationRequested { false };

extern "C" void requestTermination (int)
{
    terminationRequested = true;
}

#if JUCE_LINUX || JUCE_MAC
constexpr int handledSignals[] = { SIGTERM, SIGHUP };
#else
constexpr int handledSignals[] = { SIGTERM };
#endif
} // namespace

TerminationSignals::TerminationSignals()
{
    for (int signal : handledSignals)
        std::signal (signal, requestTermination);
    startTimer (50);
}

TerminationSignals::~TerminationSignals()
{
    stopTimer();
    // Puts back the system's default action, not a handler installed earlier.
    for (int signal : handledSignals)
        std::signal (signal, SIG_DFL);
}

void TerminationSignals::timerCallback()
{
    // Reads and clears in one step, so several signals between two ticks make one quit request.
    if (! terminationRequested.exchange (false))
        return;
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
