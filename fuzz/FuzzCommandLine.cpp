// Fuzz target: the command line's arguments (one per line of the input, any
// bytes), run whole against an emulated unit that answers at once but is not
// in its update mode, so that every path ends in milliseconds: usage
// mistakes, --list, --find, and updates that identify the unit and stop.
//
// Beyond the sanitizers' checks: the exit status is one the program
// documents, a usage mistake is exactly what the options' parser refuses, and
// with --json every line on standard output is a JSON object, whatever the
// names given.
#include "FuzzedCommandLine.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineOptions.h"
#include "emulator/EmulatorMidiSystem.h"
#include "system/ApplicationStart.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto fail = [] (const char* what) { std::fprintf (stderr, "command line fuzzing: %s\n", what); std::abort(); };

    juce::StringArray args;
    // One argument a line, each made as the program makes its arguments out
    // of argv (ApplicationStart::arguments): from a NUL-terminated string.
    std::string text (reinterpret_cast<const char*> (data), size);
    for (size_t start = 0; start <= text.size();)
    {
        const auto end = std::min (text.find ('\n', start), text.size());
        const std::string arg = text.substr (start, end - start);
        args.add (ApplicationStart::fromArgv (arg.c_str()));
        start = end + 1;
    }
    args.removeEmptyStrings();
    if (args.size() > 12)
        return -1;   // long command lines add nothing the parser has not seen

    // One unit for every run, made fresh again for each.
    static const auto unit = []
    {
        DeviceEmulator::Options options;
        options.inUpdateMode = false;
        return std::make_shared<DeviceEmulator> (options);
    }();
    unit->reset();
    EmulatorMidiSystem::Options midi;
    midi.deliverSynchronously = true;

    std::ostringstream out, err;
    const int status = runFuzzedCommandLine (args, std::make_shared<EmulatorMidiSystem> (unit, midi), out, err);

    switch (status)
    {
        case CommandLine::completed: case CommandLine::failure: case CommandLine::usage:
        case CommandLine::timedOut: case CommandLine::illegalDevice: case CommandLine::notInUpdateMode:
        case CommandLine::transferError: case CommandLine::imageError: case CommandLine::portError:
        case CommandLine::interrupted:
            break;
        default:
            fail ("an exit status the program does not document");
    }
    if (status == CommandLine::completed && args.contains ("--update"))
        fail ("an update completed on a unit that is not in its update mode");

    CommandLineOptions options;
    juce::String error;
    const bool parsed = options.parse (args, error);
    if (parsed == error.isNotEmpty())
        fail ("the parser's answer and its error disagree");
    if (CommandLine::wanted (args) && ! parsed && status != CommandLine::usage)
        fail ("arguments the parser refuses did not end as a usage mistake");

    if (parsed && options.json)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (out.str().data(), (int) out.str().size())))
        {
            if (line.isEmpty())
                continue;
            juce::var record;
            if (juce::JSON::parse (line, record).failed() || ! record.isObject())
                fail ("--json printed a line that is not a JSON object");
        }
    }
    return 0;
}
