#pragma once

#include "UnitUpdate.h"

#include <vector>

// Updates the units at once, each on its own ports with its own panel, and
// reports each as it goes; with several, a table at the end (and with --json a
// record per unit). Ctrl-C, SIGTERM and SIGHUP stop every unit: nothing more
// is sent to any.
class FleetUpdate
{
public:
    FleetUpdate() = delete;

    // The status: 0 only when every unit completed, else that of the first
    // unit that did not (130 when interrupted).
    static int run (std::vector<UnitUpdate>& units, CommandLine::Environment& env, Console& console, bool json);
};
