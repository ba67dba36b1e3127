#pragma once

#include "CommandLine.h"
#include "Console.h"
#include "LostPacketsHint.h"
#include "PrintingAlerts.h"
#include "UpdateWatcher.h"
#include "../panel/MainComponent.h"
#include "../panel/UpdateLog.h"

#include <memory>

// One unit's update on the command line: its ports, its own panel (and so its
// own worker, MIDI ports and images), the watcher that follows it, its log,
// when it ran, and at the end its status and the text that says it.
struct UnitUpdate
{
    UnitUpdate (juce::MidiDeviceInfo input, juce::MidiDeviceInfo output);

    // The services for its panel: the command line's boxes (lines with the
    // unit's `prefix`), its watcher, and a log of its own in the program's log
    // folder when `ownLog` (several units, a batch started at `runStart`),
    // else the program's log.
    // `number` and `units`: the unit's number in the batch, and how many it has.
    PanelServices servicesFor (const CommandLine::Environment& env, Console& console, const juce::String& prefix,
                               bool ownLog, juce::Time runStart, int number, int units);

    bool running() const { return panel != nullptr && panel->isThreadRunning(); }

    // Its status and result text once it is over: why it could not start,
    // else how its update ended, else `interrupted` when the run was, else a
    // failure.
    void settle (bool runInterrupted);

    // The line the command line adds to a failure's box text once anything
    // was erased; empty otherwise (the device is as it was, or it completed).
    juce::String afterFailure() const;
    static constexpr const char* incompleteFirmware = "The device now needs a new update: its firmware is incomplete.";

    juce::MidiDeviceInfo input, output;
    std::shared_ptr<PrintingAlerts> alerts;
    std::shared_ptr<UpdateWatcher> watcher;
    std::shared_ptr<LostPacketsHint> lostPackets;
    std::shared_ptr<UpdateLog> log;
    std::unique_ptr<MainComponent> panel;
    MainComponent::Start start = MainComponent::Start::started;
    double startMs = 0, endMs = 0;
    int status = CommandLine::failure;
    juce::String result;
    bool recorded = false;   // its JSON record is written
};
