/*
 * Shows many updates in two progress lines. Each timer tick, or a direct call to update, takes a
 * snapshot of every watcher, has lines turn the snapshots into text, and gives that to the console
 * as slots 0 and 1. The watchers are not owned and must outlive the view.
 */
#include "CompactView.h"

#include <algorithm>

CompactView::CompactView (Console& c, std::vector<Unit> u) : console (c), units (std::move (u))
{
    update();
    startTimer (200);
}

CompactView::~CompactView()
{
    stopTimer();
}

// On 24 rows, 22 units still get a line each (22 + 2 = 24), while 23 need the compact view.
bool CompactView::needed (int unitCount, int rows)
{
    // A line per unit, and room for the line that the next failure prints
    // and the line the cursor rests on.
    return unitCount > 1 && rows > 0 && unitCount + 2 > rows;
}

void CompactView::update()
{
    std::vector<State> states;
    for (const auto& unit : units)
    {
        const auto ending = unit.watcher->ending();
        states.push_back ({ unit.number, unit.watcher->getBytesWritten(), unit.totalBytes, ending.ended,
                            ending.ended && ending.end == UpdateListener::End::completed });
    }
    const auto shown = lines (states, console.width());
    for (int i = 0; i < shown.size(); ++i)
        console.progress (shown[i], i);
}

juce::StringArray CompactView::lines (const std::vector<State>& states, int width)
{
    int done = 0, failed = 0;
    std::vector<State> running;
    for (const auto& state : states)
    {
        if (! state.ended)
            running.push_back (state);
        else if (state.completed)
            ++done;
        else
            ++failed;
    }
    // The 64-bit product keeps written * 100 from overflowing, and a total of 0 counts as 0%.
    // Fractions are dropped: 999 of 1000 gives 99%.
    const auto percent = [] (const State& s) { return s.total > 0 ? (int) ((juce::int64) s.written * 100 / s.total) : 0; };
    // The slowest first; among equals, the lower number.
    std::stable_sort (running.begin(), running.end(), [&percent] (const State& a, const State& b)
                      { return percent (a) < percent (b); });

    const auto fit = [width] (const juce::String& text) { return width > 0 ? text.substring (0, width) : text; };
    juce::String counts;
    counts << (int) states.size() << " units: " << done << " done, " << (int) running.size() << " running, "
           << failed << " failed";

    juce::String slowest = running.empty() ? juce::String ("none running") : juce::String ("slowest:");
    for (const auto& state : running)
    {
        const auto item = " [" + juce::String (state.number) + "] " + juce::String (percent (state)) + "%";
        // Stops at the first item that does not fit, never cutting one or skipping to a shorter
        // one, so those shown are truly the slowest. At width 20, "slowest: [3] 12%" takes 16
        // characters and " [1] 40%" would make 24.
        if (width > 0 && slowest.length() + item.length() > width)
            break;
        slowest << item;
    }
    return { fit (counts), fit (slowest) };
}
