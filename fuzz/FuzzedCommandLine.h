#pragma once

#include "cli/CommandLine.h"

#include <memory>
#include <sstream>

// The command line as the fuzz targets run it: whole, on `midi`, with the
// shipped images (loaded once for every input), short waits, 80 columns, no
// terminal; its output in `out` and `err`. Returns the exit status.
int runFuzzedCommandLine (const juce::StringArray& args, std::shared_ptr<MidiDeviceSystem> midi,
                          std::ostringstream& out, std::ostringstream& err);
