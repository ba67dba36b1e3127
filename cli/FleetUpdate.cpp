#include "FleetUpdate.h"

#include "CompactView.h"
#include "JsonRecords.h"
#include "LogReport.h"
#include "ProgressDisplay.h"
#include "ResultTable.h"
#include "../device/DeviceFirmData.h"
#include "../system/TerminationSignals.h"
#include "../text/ShownText.h"

namespace
{
// What shows the progress of the units while they run, chosen once for the
// bench: a line per unit while they fit the terminal, else the compact view.
class BenchDisplay
{
public:
    virtual ~BenchDisplay() = default;
    // Brings unit `unit`'s progress up to date a last time, before its box's
    // text (its outcome): nothing of its progress comes after that.
    virtual void finish (size_t unit) = 0;

    static std::unique_ptr<BenchDisplay> chosenFor (const std::vector<UnitUpdate>& units,
                                                    const CommandLine::Environment& env, Console& console);
};

class LinePerUnit : public BenchDisplay
{
public:
    LinePerUnit (const std::vector<UnitUpdate>& units, const CommandLine::Environment& env, Console& console)
    {
        for (size_t i = 0; i < units.size(); ++i)
            lines.push_back (std::make_unique<ProgressDisplay> (console, *units[i].watcher, units[i].panel->getTotalBytes(),
                                                                env.quietNoticeMs, units[i].alerts->prefix, (int) i));
    }
    void finish (size_t unit) override { lines[unit]->finish(); }

private:
    std::vector<std::unique_ptr<ProgressDisplay>> lines;
};

class CompactBench : public BenchDisplay
{
public:
    CompactBench (const std::vector<UnitUpdate>& units, Console& console) : view (console, shown (units)) {}
    void finish (size_t) override { view.update(); }

private:
    static std::vector<CompactView::Unit> shown (const std::vector<UnitUpdate>& units)
    {
        std::vector<CompactView::Unit> result;
        for (size_t i = 0; i < units.size(); ++i)
            result.push_back ({ (int) i + 1, units[i].watcher.get(), units[i].panel->getTotalBytes() });
        return result;
    }

    CompactView view;
};

std::unique_ptr<BenchDisplay> BenchDisplay::chosenFor (const std::vector<UnitUpdate>& units,
                                                      const CommandLine::Environment& env, Console& console)
{
    if (console.isTerminal() && CompactView::needed ((int) units.size(), env.rows ? env.rows() : 0))
        return std::make_unique<CompactBench> (units, console);
    return std::make_unique<LinePerUnit> (units, env, console);
}

// Builds each unit's panel on its ports and says what it updates; false (having
// said why) when the ports changed meanwhile.
bool preparePanels (std::vector<UnitUpdate>& units, CommandLine::Environment& env, Console& console)
{
    const bool several = units.size() > 1;
    // Every unit's log is one of this run's: none of them is rotated away.
    const auto runStart = juce::Time::getCurrentTime();
    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& unit = units[i];
        const auto prefix = several ? "[" + juce::String ((int) i + 1) + "] " : juce::String();
        unit.panel = std::make_unique<MainComponent> (unit.servicesFor (env, console, prefix, several, runStart, (int) i + 1, (int) units.size()));
        if (! unit.panel->selectDevices (unit.input.identifier, unit.output.identifier))
        {
            console.line ("The MIDI ports changed while they were being opened; try again.", true);
            return false;
        }
        console.line (prefix + "Updating the device on \"" + ShownText::name (unit.input.name) + "\" / \""
                          + ShownText::name (unit.output.name) + "\"",
                      "with " + juce::String (myProduct) + " (" + juce::String (unit.panel->getTotalBytes()) + " bytes).",
                      prefix.length() + 2);
    }
    return true;
}

// What the boxes did not say: a failure's box text was printed when it came,
// after it what it left; an interruption has no box.
void reportResults (const std::vector<UnitUpdate>& units, Console& console)
{
    for (const auto& unit : units)
    {
        if (const auto after = unit.afterFailure(); after.isNotEmpty())
            console.line (unit.alerts->prefix + after, true);
        for (const auto& hint : unit.lostPackets != nullptr ? unit.lostPackets->lines() : juce::StringArray())
            console.line (unit.alerts->prefix + hint, true);
    }
    if (units.size() == 1 && units[0].status == CommandLine::interrupted)
        console.line (units[0].result, true);
}

// The records and, with several units, the table; the run's status.
int reportOutcome (const std::vector<UnitUpdate>& units, Console& console, bool json, bool interrupted)
{
    if (json)
        for (size_t i = 0; i < units.size(); ++i)
            if (! units[i].recorded)
                console.record (JsonRecords::update ((int) i + 1, units[i]));

    if (units.size() == 1)
        return units[0].status;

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
} // namespace

int FleetUpdate::run (std::vector<UnitUpdate>& units, CommandLine::Environment& env, Console& console, bool json)
{
    bool interrupted = false;
    const TerminationSignals signals ([&interrupted] { interrupted = true; }, true);
    if (! preparePanels (units, env, console))
        return CommandLine::portError;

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
        const auto display = BenchDisplay::chosenFor (units, env, console);
        for (size_t i = 0; i < units.size(); ++i)
            units[i].alerts->beforeBox = [&display = *display, i, report = logReports[i].get()]
            {
                display.finish (i);
                report->check();
            };
        size_t nextRecord = 0;
        env.runMessageLoopUntil ([&]
        {
            for (auto& unit : units)
                if (unit.endMs == 0 && (! unit.running() || unit.watcher->ending().ended))
                    unit.endMs = juce::Time::getMillisecondCounterHiRes();
            // A unit's record is written as soon as its update has ended (in
            // unit order): a run killed afterwards has recorded what it knew.
            for (; json && ! interrupted && nextRecord < units.size() && units[nextRecord].endMs != 0; ++nextRecord)
            {
                auto& unit = units[nextRecord];
                unit.settle (false);
                console.record (JsonRecords::update ((int) nextRecord + 1, unit));
                unit.recorded = true;
            }
            return interrupted || ! anyRunning();
        });
        for (auto& unit : units)
            unit.alerts->beforeBox = nullptr;
    }
    console.endProgress();

    for (auto& unit : units)
    {
        unit.panel.reset();   // an update still running stops within a poll; nothing more is sent
        if (unit.endMs == 0)
            unit.endMs = juce::Time::getMillisecondCounterHiRes();
        if (! unit.recorded)
            unit.settle (interrupted);
    }
    // The outcome first, then where the log is: as a box's text comes before
    // it, so does the text of an interruption.
    reportResults (units, console);
    for (auto& report : logReports)
        report->finish();
    return reportOutcome (units, console, json, interrupted);
}
