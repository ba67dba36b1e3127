#pragma once

#include "Console.h"
#include "../updatelog/UpdateLog.h"

#include <juce_events/juce_events.h>
#include <memory>

// Tells, once, when a unit's update log cannot be kept or stops being
// written, and at the end where the log is; each line carries the unit's
// prefix ("[2] ") when several units run.
class LogReport : private juce::Timer
{
public:
    LogReport (std::shared_ptr<UpdateLog> log, Console& console, juce::String prefix);
    ~LogReport() override;

    // Says what went wrong with the log, if anything and not yet said.
    void check();
    // Then where the log is.
    void finish();

private:
    void timerCallback() override { check(); }

    std::shared_ptr<UpdateLog> log;
    Console& console;
    juce::String prefix;
    bool told = false;
};
