#pragma once

#include <juce_events/juce_events.h>

// Turns SIGTERM and SIGHUP (the session ending, `kill`, a service manager) into
// the system's quit command, as JUCE already does for SIGINT, so the program
// always ends through its normal shutdown: the update stopped, its boxes
// closed, the MIDI devices released, exit status 0. A signal handler may only
// set a flag; a timer on the message thread acts on it, also inside the modal
// loop of a message box.
class TerminationSignals : private juce::Timer
{
public:
    TerminationSignals();
    ~TerminationSignals() override;

private:
    void timerCallback() override;
};
