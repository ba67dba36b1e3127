#include "FleetUpdate.h"

#include "CompactView.h"
#include "JsonRecords.h"
#include "LogReport.h"
#include "ProgressDisplay.h"
#include "ResultTable.h"
#include "../device/DeviceFirmData.h"
#include "../system/TerminationSignals.h"
#include "../text/ShownText.h"

int FleetUpdate::run (std::vector<UnitUpdate>& units, CommandLine::Environment& env, Console& console, bool json)
{
    const bool several = units.size() > 1;
    bool interrupted = false;
    const TerminationSignals signals ([&interrupted] { interrupted = true; }, true);

    // Every unit's log is one of this run's: none of them is rotated away.
    const auto runStart = juce::Time::getCurrentTime();
    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& unit = units[i];
        const auto prefix = several ? "[" + juce::String ((int) i + 1) + "] " : juce::String();
        unit.panel = std::make_unique<MainComponent> (unit.servicesFor (env, console, prefix, several, runStart));
        if (! unit.panel->selectDevices (unit.input.identifier, unit.output.identifier))
        {
            console.line ("The MIDI ports changed while they were being opened; try again.", true);
            return CommandLine::portError;
        }
        console.line (prefix + "Updating the device on \"" + ShownText::name (unit.input.name) + "\" / \""
                          + ShownText::name (unit.output.name) + "\"",
                      "with " + juce::String (myProduct) + " (" + juce::String (unit.panel->getTotalBytes()) + " bytes).",
                      prefix.length() + 2);
    }

    std::vector<std::unique_ptr<LogReport>> logReports;
    for (auto& unit : units)
    {
        logReports.push_back (std::make_unique<LogReport> (unit.log, console, unit.alerts->prefix));
        unit.startMs = juce::Time::getMillisecondCounterHiRes();
        unit.start = unit.panel->execute();
    }

    const auto anyRunning = [&units]
    {
        for (const auto& unit : units)
            if (unit.running())
                return true;
        return false;
    };
    if (anyRunning())
    {
        // A line per unit while they fit the terminal; else the compact view.
        std::vector<std::unique_ptr<ProgressDisplay>> displays;
        std::unique_ptr<CompactView> compact;
        if (console.isTerminal() && CompactView::needed ((int) units.size(), env.rows ? env.rows() : 0))
        {
            std::vector<CompactView::Unit> shown;
            for (size_t i = 0; i < units.size(); ++i)
                shown.push_back ({ (int) i + 1, units[i].watcher.get(), units[i].panel->getTotalBytes() });
            compact = std::make_unique<CompactView> (console, std::move (shown));
        }
        for (size_t i = 0; i < units.size(); ++i)
        {
            auto& unit = units[i];
            if (compact == nullptr)
                displays.push_back (std::make_unique<ProgressDisplay> (console, *unit.watcher, unit.panel->getTotalBytes(),
                                                                       env.quietNoticeMs, unit.alerts->prefix, (int) i));
            unit.alerts->beforeBox = [display = compact == nullptr ? displays.back().get() : nullptr,
                                      view = compact.get(), report = logReports[i].get()]
            {
                if (display != nullptr)
                    display->update();
                if (view != nullptr)
                    view->update();
                report->check();
            };
        }
        env.runMessageLoopUntil ([&]
        {
            for (auto& unit : units)
                if (unit.endMs == 0 && ! unit.running())
                    unit.endMs = juce::Time::getMillisecondCounterHiRes();
            return interrupted || ! anyRunning();
        });
        for (auto& unit : units)
            unit.alerts->beforeBox = nullptr;
    }
    console.endProgress();

    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& unit = units[i];
        unit.panel.reset();   // an update still running stops within a poll; nothing more is sent
        if (unit.endMs == 0)
            unit.endMs = juce::Time::getMillisecondCounterHiRes();
        logReports[i]->finish();
        unit.settle (interrupted);
    }

    if (json)
        for (size_t i = 0; i < units.size(); ++i)
            console.record (JsonRecords::update ((int) i + 1, units[i]));

    if (! several)
    {
        if (units[0].status == CommandLine::interrupted)
            console.line (units[0].result, true);
        return units[0].status;
    }

    console.line ("");
    for (const auto& line : ResultTable::lines (units))
        console.line (line);
    if (interrupted)
        return CommandLine::interrupted;
    for (const auto& unit : units)
        if (unit.status != CommandLine::completed)
            return unit.status;
    return CommandLine::completed;
}
