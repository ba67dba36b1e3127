#include "CommandLine.h"

#include "CommandLineOptions.h"
#include "Console.h"
#include "DeviceFinder.h"
#include "FleetUpdate.h"
#include "JsonRecords.h"
#include "PortChoice.h"
#include "PrintingAlerts.h"
#include "../device/DeviceFirmData.h"
#include "../device/ProgramInfo.h"
#include "../panel/MainComponent.h"
#include "../system/TerminalOutput.h"
#include "../text/ShownText.h"

#include <iostream>
#include <tuple>

namespace
{
// False (having said why) when the system's MIDI service cannot be used.
bool midiServiceUsable (MidiDeviceSystem& midi, Console& console)
{
    const auto problem = midi.serviceProblem();
    if (problem.isNotEmpty())
        for (const auto& line : Console::wrapped ("No MIDI service: " + problem + ".", 2))
            console.line (line, true);
    return problem.isEmpty();
}

void listDevices (Console& console, const char* kind, const juce::Array<juce::MidiDeviceInfo>& devices)
{
    if (devices.isEmpty())
        console.line (juce::String (kind) + ": none");
    for (const auto& device : devices)
        console.line (juce::String (kind) + ": " + PortChoice::listed (device));
}

juce::String portsOf (const juce::MidiDeviceInfo& input, const juce::MidiDeviceInfo& output)
{
    return "input \"" + ShownText::name (input.name) + "\", output \"" + ShownText::name (output.name) + "\"";
}

// Finds the units; prints what answered (and with `records` gives each as a
// record). Returns the accepted ones; `others` gets the devices that answered
// and are not units.
std::vector<DeviceFinder::Answer> findUnits (MidiDeviceSystem& midi, const CommandLine::Environment& env,
                                             Console& console, bool printOthers, bool records,
                                             std::vector<DeviceFinder::Answer>& others)
{
    DeviceFinder finder (midi, env.findListenMs);
    const auto answers = finder.find();
    auto units = DeviceFinder::units (answers);
    others = DeviceFinder::otherDevices (answers);
    for (const auto& unit : units)
        console.line (juce::String (myProduct).upToFirstOccurrenceOf (" System", false, false) + " unit ("
                      + DeviceFinder::describe (unit) + ")", "on " + portsOf (unit.input, unit.output), 2);
    if (printOthers)
        for (const auto& other : others)
            console.line ("another device (" + DeviceFinder::describe (other) + ")", "on " + portsOf (other.input, other.output), 2);
    if (records)
        for (const auto& answer : answers)
            if (answer.accepted || printOthers)
                console.record (JsonRecords::unit (answer));
    return units;
}

// No unit: says so, and names the devices that answered without being one
// (unless they were printed already), which a user would otherwise take for
// a unit switched off.
void noUnitAnswered (MidiDeviceSystem& midi, Console& console, const std::vector<DeviceFinder::Answer>& others,
                     bool othersPrinted, bool withHint)
{
    const auto outputs = midi.getOutputDevices().size();
    console.line ("No unit answered on any of the " + juce::String (outputs) + " MIDI output"
                  + (outputs == 1 ? "." : "s."), true);
    if (! others.empty())
    {
        const auto count = (int) others.size();
        console.line ((count == 1 ? juce::String ("One other device") : juce::String (count) + " other devices")
                      + " answered, not a unit of this kind" + (othersPrinted ? "." : ":"), true);
        if (! othersPrinted)
            for (const auto& other : others)
                console.line ("  " + DeviceFinder::describe (other), "on " + portsOf (other.input, other.output), 4, true);
    }
    if (withHint)
        console.line ("Is it connected and switched on? (--list shows the ports)", true);
}

int update (const CommandLineOptions& options, CommandLine::Environment& env, Console& console)
{
    // The images first: without them nothing else matters. They were loaded
    // and verified once, with the services, and every unit's panel shares
    // them. Building a panel on them prints each failure's box text.
    {
        auto alerts = std::make_shared<PrintingAlerts> (console);
        auto services = env.services;
        services.alerts = alerts;
        services.updateListeners.clear();
        const MainComponent imageCheck (services);
        if (! imageCheck.allImagesLoaded())
        {
            console.line ("The firmware images are looked for in " + services.images->getFolder().getFullPathName() + ".", true);
            return CommandLine::imageError;
        }
    }

    auto& midi = *env.services.midi;
    if (! midiServiceUsable (midi, console))
        return CommandLine::portError;
    env.services.maxSendBytesPerSecond = options.maxRate;

    std::vector<UnitUpdate> units;
    if (options.portsGiven())
    {
        const auto inputs = midi.getInputDevices();
        const auto outputs = midi.getOutputDevices();
        auto input = PortChoice::choose (inputs, options.input);
        auto output = PortChoice::choose (outputs, options.output);
        // --port with one side's identifier (an input's and its output's may
        // differ): the other side is the port of the same name.
        if (options.input == options.output && input.chosen() != output.chosen())
        {
            if (input.chosen() && ! output.ambiguous())
                output = PortChoice::choose (outputs, input.port.name);
            else if (output.chosen() && ! input.ambiguous())
                input = PortChoice::choose (inputs, output.port.name);
        }
        for (const auto& [choice, ports, given, kind] : { std::tuple (input, inputs, options.input, "input"),
                                                          std::tuple (output, outputs, options.output, "output") })
        {
            if (choice.chosen())
                continue;
            console.line (PortChoice::error (choice, ports, given, kind), true);
            // An ambiguous name is a wrong option; a port that is not there is the system's.
            return choice.ambiguous() ? CommandLine::usage : CommandLine::portError;
        }
        units.emplace_back (input.port, output.port);
    }
    else
    {
        console.line ("Looking for units (the Identity request on each MIDI output) ...");
        std::vector<DeviceFinder::Answer> others;
        const auto found = findUnits (midi, env, console, false, false, others);
        if (found.empty())
        {
            noUnitAnswered (midi, console, others, false, true);
            return CommandLine::portError;
        }
        if (found.size() > 1 && ! options.all)
        {
            console.line (juce::String ((int) found.size()) + " units answered: choose one with --port,", true);
            console.line ("or --input and --output, or update them all with --all.", true);
            return CommandLine::usage;
        }
        for (const auto& answer : found)
            units.emplace_back (answer.input, answer.output);
    }
    return FleetUpdate::run (units, env, console, options.json);
}

} // namespace

bool CommandLine::wanted (const juce::StringArray& args)
{
    return CommandLineOptions::wanted (args);
}

CommandLine::Status CommandLine::statusFor (UpdateListener::End end, UpdateListener::Failure why)
{
    using End = UpdateListener::End;
    using Failure = UpdateListener::Failure;
    if (end == End::completed)   return completed;
    if (end == End::interrupted) return interrupted;
    switch (why)
    {
        case Failure::timeOut:          return timedOut;
        case Failure::illegalDevice:    return illegalDevice;
        case Failure::notInUpdateMode:  return notInUpdateMode;
        case Failure::transferError:    return transferError;
        case Failure::none:             break;
    }
    return failure;
}

CommandLine::Status CommandLine::statusFor (MainComponent::Start start)
{
    switch (start)
    {
        case MainComponent::Start::started:        return completed;
        case MainComponent::Start::imagesMissing:  return imageError;
        case MainComponent::Start::portNotOpened:
        case MainComponent::Start::notEnabled:     return portError;   // notEnabled: a list without a port
    }
    return failure;
}

juce::String CommandLine::helpText (const juce::String& program)
{
    return "usage: " + program + " --update [--port NAME | --input NAME --output NAME | --all]\n"
           "                   [--max-rate BYTES] [--json]\n"
           "       " + program + " --find | --list [--json]\n"
           "       " + program + " --help | -h | --version\n"
           "\n"
           "Updates the firmware of the effects processor to " + juce::String (myProduct) + "\n"
           "over MIDI. Without options it opens its window; with them it works in the\n"
           "terminal.\n"
           "\n"
           "  --find           the units connected, and the ports each answers on: the\n"
           "                   Identity request to every MIDI output ("
         + juce::String (Environment::defaultFindListenMs) + " ms if silent)\n"
           "  --list           the MIDI inputs and outputs, one a line, with identifiers\n"
           "  --update         one whole update on the given ports, then the outcome;\n"
           "                   without a port, on the one unit found\n"
           "  --all            with --update: every unit found, all at once\n"
           "  --input NAME     the MIDI input the device answers on\n"
           "  --output NAME    the MIDI output the device listens to\n"
           "  --port NAME      both; a NAME is a port's identifier as --list prints it,\n"
           "                   its whole name, or a part only one port's name contains\n"
           "                   (letter case ignored)\n"
           "  --max-rate BYTES\n"
           "                   with --update: send no faster than BYTES a second ("
         + juce::String (CommandLineOptions::minimumRate) + " to\n"
           "                   " + juce::String (CommandLineOptions::maximumRate) + "), instead of the rate the update finds by\n"
           "                   itself behind a MIDI interface that loses long messages;\n"
           "                   classic DIN MIDI carries 3125\n"
           "  --json           with --list, --find or --update: the results for scripts,\n"
           "                   one JSON object a line on standard output, its \"record\"\n"
           "                   key \"port\", \"unit\", \"update\" or \"error\" (the manual\n"
           "                   page lists every key); everything else on standard error\n"
           "  --help           this text\n"
           "  --version        the program's version\n"
           "\n"
           "Exit status:\n"
           "  0    completed (with --all: every unit; else the status of the first\n"
           "       unit that did not complete)\n"
           "  1    another failure\n"
           "  2    wrong options, or a port name several ports have\n"
           "  3    time out (no reply)\n"
           "  4    illegal device\n"
           "  5    device not in its update mode\n"
           "  6    transfer error\n"
           "  7    firmware image missing or altered\n"
           "  8    no MIDI service, or a port unknown or not opening\n"
          #if JUCE_WINDOWS
           "  130  interrupted (Ctrl-C, Ctrl-Break, the console closed); once anything\n"
           "       was erased, the device needs a new update\n"
           "\n"
           "Each update is logged in %LOCALAPPDATA%\\yorl-updater\\; the newest 20 logs\n"
           "are kept.\n";
          #else
           "  130  interrupted (Ctrl-C, SIGTERM, SIGHUP); once anything was erased,\n"
           "       the device needs a new update\n"
           "\n"
           "Each update is logged in $XDG_STATE_HOME/yorl-updater/\n"
           "(by default ~/.local/state/yorl-updater/); the newest 20 logs are kept.\n";
          #endif
}

int CommandLine::run (const juce::StringArray& args, Environment env)
{
    Console console (*env.out, *env.err, env.terminal, env.columns);
    CommandLineOptions options;
    juce::String error;
    if (! options.parse (args, error))
    {
        console.line (env.program + ": " + error, "(--help shows the options)", 2, true);
        return usage;
    }
    if (! options.json)
        return run (options, env, console);

    // For scripts: only records on standard output. A run that ended before
    // anything was found or updated says why in a record of its own.
    console.peopleOnStandardError();
    const int status = run (options, env, console);
    if (status != completed && console.recordsWritten() == 0)
        console.record (JsonRecords::error (status, console.errorText()));
    return status;
}

int CommandLine::run (const CommandLineOptions& options, Environment& env, Console& console)
{
    switch (options.mode)
    {
        case CommandLineOptions::Mode::help:
            *env.out << helpText (env.program);
            return completed;
        case CommandLineOptions::Mode::version:
            console.line (ProgramInfo::versionLine());
            return completed;
        case CommandLineOptions::Mode::list:
        {
            auto& midi = *env.services.midi;
            if (! midiServiceUsable (midi, console))
                return portError;
            if (options.json)
            {
                for (const auto& device : midi.getInputDevices())
                    console.record (JsonRecords::port ("input", device));
                for (const auto& device : midi.getOutputDevices())
                    console.record (JsonRecords::port ("output", device));
                return completed;
            }
            listDevices (console, "input", midi.getInputDevices());
            listDevices (console, "output", midi.getOutputDevices());
            return completed;
        }
        case CommandLineOptions::Mode::find:
        {
            auto& midi = *env.services.midi;
            if (! midiServiceUsable (midi, console))
                return portError;
            std::vector<DeviceFinder::Answer> others;
            if (findUnits (midi, env, console, true, options.json, others).empty())
            {
                noUnitAnswered (midi, console, others, true, false);
                return portError;
            }
            return completed;
        }
        case CommandLineOptions::Mode::update:
            return update (options, env, console);
        case CommandLineOptions::Mode::none:
            break;
    }
    return usage;
}

int CommandLine::runOnThisSystem (const juce::StringArray& args)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (args, systemEnvironment());
}

CommandLine::Environment CommandLine::systemEnvironment()
{
    Environment env;
    env.services = PanelServices::platformDefaults();
    env.out = &std::cout;
    env.err = &std::cerr;
    env.terminal = TerminalOutput::isTerminal();
    env.columns = [] { return TerminalOutput::columns(); };
    env.rows = [] { return TerminalOutput::rows(); };
    env.runMessageLoopUntil = [] (const std::function<bool()>& done)
    {
        // The real message loop, as in the window: it wakes at once for the
        // worker's progress display, where a polling loop would sleep.
        struct Stopper : juce::Timer
        {
            std::function<bool()> done;
            void timerCallback() override
            {
                if (done())
                    juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        } stopper;
        stopper.done = done;
        stopper.startTimer (20);
        juce::MessageManager::getInstance()->runDispatchLoop();
    };
    return env;
}
