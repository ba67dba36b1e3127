#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Turns SIGTERM and SIGHUP (the session ending, `kill`, a service manager) and,
// if asked, SIGINT (Ctrl-C) into a call on the message thread; by default the
// system's quit command, as JUCE already does for SIGINT in a window program,
// so the program always ends through its normal shutdown: the update stopped,
// its boxes closed, the MIDI devices released, exit status 0. A signal handler
// may only set a flag; a timer on the message thread acts on it, also inside
// the modal loop of a message box. The handlers that were there before are put
// back when the object goes. On Windows the same holds for the console's
// events: Ctrl-C and Ctrl-Break, the console closed, logoff and shutdown.
class TerminationSignals : private juce::Timer
{
public:
    explicit TerminationSignals (std::function<void()> onSignal = {}, bool includingInterrupt = false);
    ~TerminationSignals() override;

private:
    void timerCallback() override;

    std::function<void()> onSignal;
    struct Saved;
    std::unique_ptr<Saved> saved;
};
