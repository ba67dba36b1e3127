#include "TerminationSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <csignal>
 #include <vector>
#endif

namespace
{
std::atomic<bool> terminationRequested { false };

#if JUCE_WINDOWS
std::atomic<bool> handlerActive { false };

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI requestTermination (DWORD event)
{
    if (! handlerActive)
        return FALSE;   // the system's default: end the process
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            terminationRequested = true;
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process as soon as this returns (and after
            // a few seconds anyway): wait here for the normal shutdown, which
            // ends the process, this thread with it.
            terminationRequested = true;
            Sleep (10000);
            return TRUE;
        default:
            return FALSE;
    }
}
#else
extern "C" void requestTermination (int)
{
    terminationRequested = true;
}
#endif
} // namespace

#if JUCE_WINDOWS
struct TerminationSignals::Saved {};
#else
struct TerminationSignals::Saved
{
    std::vector<std::pair<int, struct sigaction>> handlers;
};
#endif

TerminationSignals::TerminationSignals (std::function<void()> callback, bool includingInterrupt)
    : onSignal (std::move (callback)), saved (std::make_unique<Saved>())
{
    if (! onSignal)
        onSignal = []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        };

    terminationRequested = false;
   #if JUCE_WINDOWS
    // Console events: Ctrl-C and Ctrl-Break (always: JUCE has no handler of
    // its own for them on Windows, where on Linux it quits on SIGINT), the
    // console closed, the user logging off, the system shutting down.
    // Installed once and never removed: removing waits for a handler that is
    // running, and a close event's handler waits for the shutdown.
    juce::ignoreUnused (includingInterrupt);
    static const bool installed = SetConsoleCtrlHandler (requestTermination, TRUE) != 0;
    juce::ignoreUnused (installed);
    handlerActive = true;
   #else
    std::vector<int> signals { SIGTERM, SIGHUP };
    if (includingInterrupt)
        signals.push_back (SIGINT);

    for (int signal : signals)
    {
        struct sigaction action {};
        action.sa_handler = requestTermination;
        sigemptyset (&action.sa_mask);
        struct sigaction previous {};
        if (sigaction (signal, &action, &previous) == 0)
            saved->handlers.emplace_back (signal, previous);
    }
   #endif
    startTimer (50);
}

TerminationSignals::~TerminationSignals()
{
    stopTimer();
   #if JUCE_WINDOWS
    handlerActive = false;
   #else
    for (auto& [signal, previous] : saved->handlers)
        sigaction (signal, &previous, nullptr);
   #endif
}

void TerminationSignals::timerCallback()
{
    if (terminationRequested.exchange (false))
        onSignal();
}
