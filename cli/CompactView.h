#pragma once

#include "Console.h"
#include "UpdateWatcher.h"

#include <juce_events/juce_events.h>

#include <vector>

// The progress of a bench too large for a line per unit on the terminal: two
// lines redrawn in place every 200 ms, how many units are done, running and
// failed, and the slowest running units with how far each has got. Each
// failure is printed as it happens, above them, as always; the table at the
// end and the JSON records are the same as with a line per unit.
class CompactView : private juce::Timer
{
public:
    struct Unit
    {
        int number;                    // as the unit's lines say it: [number]
        const UpdateWatcher* watcher;
        int totalBytes;
    };

    CompactView (Console& console, std::vector<Unit> units);
    ~CompactView() override;

    // Brings the view up to date at once (before a failure is printed).
    void update();

    // What the view shows, out of each unit's state, fitted to `width`
    // characters (0: no limit).
    struct State
    {
        int number = 0;
        int written = 0, total = 0;
        bool ended = false, completed = false;
    };
    static juce::StringArray lines (const std::vector<State>& states, int width);

    // True when a line per unit (and the lines around them) would not fit
    // a terminal of `rows` rows (0: unknown, a line per unit is kept).
    static bool needed (int units, int rows);

private:
    void timerCallback() override { update(); }

    Console& console;
    std::vector<Unit> units;
};
