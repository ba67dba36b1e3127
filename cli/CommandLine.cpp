#include "CommandLine.h"

#include "CommandLineOptions.h"
#include "Console.h"
#include "DeviceFinder.h"
#include "PrintingAlerts.h"
#include "ProgressDisplay.h"
#include "UpdateWatcher.h"
#include "../device/DeviceFirmData.h"
#include "../device/ProgramInfo.h"
#include "../panel/MainComponent.h"
#include "../panel/UpdateLog.h"
#include "../system/TerminalOutput.h"
#include "../system/TerminationSignals.h"

#include <iostream>

namespace
{
// A device by name: the one named exactly so, else the only one whose name
// contains the text (letter case ignored). Sets `error` otherwise.
juce::MidiDeviceInfo findDevice (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name,
                                 const char* kind, juce::String& error)
{
    for (const auto& device : devices)
        if (device.name == name)
            return device;

    juce::Array<juce::MidiDeviceInfo> matches;
    for (const auto& device : devices)
        if (device.name.containsIgnoreCase (name))
            matches.add (device);
    if (matches.size() == 1)
        return matches.getFirst();

    const auto& listed = matches.isEmpty() ? devices : matches;
    error << "MIDI " << kind << " \"" << name << "\" "
          << (matches.isEmpty() ? "is not there" : "is ambiguous") << "; "
          << (listed.isEmpty() ? juce::String ("there is none") : juce::String (matches.isEmpty() ? "there are:" : "it matches:"));
    for (const auto& device : listed)
        error << "\n  " << device.name;
    return {};
}

// False (having said why) when the system's MIDI service cannot be used.
bool midiServiceUsable (MidiDeviceSystem& midi, Console& console)
{
    const auto problem = midi.serviceProblem();
    if (problem.isNotEmpty())
        console.line ("No MIDI service: " + problem + ".", true);
    return problem.isEmpty();
}

void listDevices (Console& console, const char* kind, const juce::Array<juce::MidiDeviceInfo>& devices)
{
    if (devices.isEmpty())
        console.line (juce::String (kind) + ": none");
    for (const auto& device : devices)
        console.line (juce::String (kind) + ": " + device.name + "  [" + device.identifier + "]");
}

// Tells, once, when the update's log cannot be kept or stops being written,
// and at the end where the log is.
class LogReport : private juce::Timer
{
public:
    LogReport (std::shared_ptr<UpdateLog> l, Console& c) : log (std::move (l)), console (c)
    {
        if (log != nullptr)
            startTimer (100);
    }

    ~LogReport() override { stopTimer(); }

    void check()
    {
        if (log == nullptr || told)
            return;
        const auto problem = log->getProblem();
        if (problem.isEmpty())
            return;
        told = true;
        console.line (log->isIncomplete() ? "The update log is incomplete: " + problem + "."
                                          : "No update log is kept: " + problem + ".", true);
    }

    void finish (const juce::String& prefix = {})
    {
        stopTimer();
        check();
        if (log != nullptr && log->getFile() != juce::File())
            console.line (prefix + (log->isIncomplete() ? "Update log (incomplete): " : "Update log: ")
                          + log->getFile().getFullPathName());
    }

private:
    void timerCallback() override { check(); }

    std::shared_ptr<UpdateLog> log;
    Console& console;
    bool told = false;
};

// One unit's update: its own panel (and so its own worker, MIDI ports and
// images), its own watcher and log.
struct Unit
{
    Unit (juce::MidiDeviceInfo in, juce::MidiDeviceInfo out) : input (std::move (in)), output (std::move (out)) {}

    juce::MidiDeviceInfo input, output;
    std::shared_ptr<PrintingAlerts> alerts;
    std::shared_ptr<UpdateWatcher> watcher;
    std::shared_ptr<UpdateLog> log;
    std::unique_ptr<MainComponent> panel;
    MainComponent::Start start = MainComponent::Start::started;
    double startMs = 0, endMs = 0;

    bool running() const { return panel != nullptr && panel->isThreadRunning(); }
};

// Services for one unit: the command line's boxes, a watcher, and a log of its
// own in the folder of the program's log (if it keeps one).
PanelServices servicesFor (Unit& unit, const CommandLine::Environment& env, Console& console, bool ownLog)
{
    unit.alerts = std::make_shared<PrintingAlerts> (console);
    unit.watcher = std::make_shared<UpdateWatcher> (env.services.pollLimits);
    auto services = env.services;
    services.alerts = unit.alerts;
    for (auto& listener : services.updateListeners)
        if (auto log = std::dynamic_pointer_cast<UpdateLog> (listener))
        {
            if (ownLog)
                listener = std::make_shared<UpdateLog> (log->getFolder());
            unit.log = std::dynamic_pointer_cast<UpdateLog> (listener);
            unit.log->setOrigin ("command line");
        }
    services.updateListeners.push_back (unit.watcher);
    return services;
}

juce::String portsOf (const juce::MidiDeviceInfo& input, const juce::MidiDeviceInfo& output)
{
    return "input \"" + input.name + "\", output \"" + output.name + "\"";
}

juce::String minutes (double ms)
{
    const int seconds = (int) (ms / 1000.0 + 0.5);
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

// Finds the units; prints what answered. Returns the accepted ones.
std::vector<DeviceFinder::Answer> findUnits (MidiDeviceSystem& midi, const CommandLine::Environment& env,
                                             Console& console, bool printOthers)
{
    DeviceFinder finder (midi, env.findListenMs);
    const auto answers = finder.find();
    const auto units = DeviceFinder::units (answers, true);
    for (const auto& unit : units)
        console.line (juce::String (myProduct).upToFirstOccurrenceOf (" System", false, false) + " unit ("
                      + DeviceFinder::describe (unit) + ") on " + portsOf (unit.input, unit.output));
    if (printOthers)
        for (const auto& other : DeviceFinder::units (answers, false))
            console.line ("another device (" + DeviceFinder::describe (other) + ") on " + portsOf (other.input, other.output));
    return units;
}

int updateUnits (std::vector<Unit>& units, CommandLine::Environment& env, Console& console);

int update (const CommandLineOptions& options, CommandLine::Environment& env, Console& console)
{
    // The images first: without them nothing else matters. Building a panel
    // loads and verifies them; each failure prints its box's text.
    {
        auto alerts = std::make_shared<PrintingAlerts> (console);
        auto services = env.services;
        services.alerts = alerts;
        services.updateListeners.clear();
        const MainComponent imageCheck (services);
        if (! imageCheck.allImagesLoaded())
        {
            console.line ("The firmware images are looked for in " + services.resources->getFolder().getFullPathName() + ".", true);
            return CommandLine::imageError;
        }
    }

    auto& midi = *env.services.midi;
    if (! midiServiceUsable (midi, console))
        return CommandLine::portError;

    std::vector<Unit> units;
    if (options.portsGiven())
    {
        juce::String error;
        const auto input = findDevice (midi.getInputDevices(), options.input, "input", error);
        const auto output = error.isEmpty() ? findDevice (midi.getOutputDevices(), options.output, "output", error)
                                            : juce::MidiDeviceInfo();
        if (error.isNotEmpty())
        {
            console.line (error, true);
            return CommandLine::portError;
        }
        units.emplace_back (input, output);
    }
    else
    {
        console.line ("Looking for units (the Identity request on each MIDI output) ...");
        const auto found = findUnits (midi, env, console, false);
        if (found.empty())
        {
            console.line ("No unit answered on any of the " + juce::String (midi.getOutputDevices().size())
                          + " MIDI outputs. Is it connected and switched on? (--list shows the ports)", true);
            return CommandLine::portError;
        }
        if (found.size() > 1 && ! options.all)
        {
            console.line (juce::String ((int) found.size()) + " units answered: choose one with --port, or --input and "
                          "--output, or update them all with --all.", true);
            return CommandLine::usage;
        }
        for (const auto& answer : found)
            units.emplace_back (answer.input, answer.output);
    }
    return updateUnits (units, env, console);
}

// Runs the units' updates at once, each on its own ports with its own panel,
// and reports each as it goes and all at the end.
int updateUnits (std::vector<Unit>& units, CommandLine::Environment& env, Console& console)
{
    const bool several = units.size() > 1;
    bool interrupted = false;
    const TerminationSignals signals ([&interrupted] { interrupted = true; }, true);

    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& unit = units[i];
        auto services = servicesFor (unit, env, console, several);
        if (several)
            unit.alerts->prefix = "[" + juce::String ((int) i + 1) + "] ";
        unit.panel = std::make_unique<MainComponent> (services);
        if (! unit.panel->selectDevices (unit.input.identifier, unit.output.identifier))
        {
            console.line ("The MIDI ports changed while they were being opened; try again.", true);
            return CommandLine::portError;
        }
        console.line (unit.alerts->prefix + "Updating the device on \"" + unit.input.name + "\" / \"" + unit.output.name
                      + "\" with " + myProduct + " (" + juce::String (unit.panel->getTotalBytes()) + " bytes).");
    }

    std::vector<std::unique_ptr<LogReport>> logReports;
    for (auto& unit : units)
    {
        logReports.push_back (std::make_unique<LogReport> (unit.log, console));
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
        std::vector<std::unique_ptr<ProgressDisplay>> displays;
        for (size_t i = 0; i < units.size(); ++i)
        {
            auto& unit = units[i];
            displays.push_back (std::make_unique<ProgressDisplay> (console, *unit.watcher, unit.panel->getTotalBytes(),
                                                                   env.quietNoticeMs, unit.alerts->prefix, (int) i));
            unit.alerts->beforeBox = [display = displays.back().get(), report = logReports[i].get()]
            {
                display->update();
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
        logReports[i]->finish (unit.alerts->prefix);
    }

    const auto interruptedText = [] (const Unit& unit)
    {
        return unit.watcher->mayHaveChangedTheDevice()
                   ? juce::String ("Update interrupted: the device did not get all of its firmware and needs a new update.")
                   : juce::String ("Update interrupted before anything on the device was erased: nothing on the device was changed.");
    };
    // A unit's outcome: why it could not start, else how its update ended,
    // else the interruption, else a failure.
    const auto statusOf = [interrupted] (const Unit& unit)
    {
        if (unit.start != MainComponent::Start::started)
            return (int) CommandLine::statusFor (unit.start);
        const auto ending = unit.watcher->ending();
        if (ending.ended && ending.end != UpdateListener::End::interrupted)
            return (int) CommandLine::statusFor (ending.end, ending.failure);
        return interrupted ? (int) CommandLine::interrupted : (int) CommandLine::failure;
    };

    if (! several)
    {
        if (interrupted)
        {
            console.line (interruptedText (units[0]), true);
            return CommandLine::interrupted;
        }
        return statusOf (units[0]);
    }

    // The table: each unit's ports, outcome and time; the status is 0 only
    // when every unit completed, else that of the first unit that did not.
    console.line ("");
    console.line ("Unit  " + juce::String ("Result").paddedRight (' ', 38) + "  " + juce::String ("Time").paddedLeft (' ', 5)
                  + "  Ports");
    int status = CommandLine::completed;
    for (size_t i = 0; i < units.size(); ++i)
    {
        const auto& unit = units[i];
        const int unitStatus = statusOf (unit);
        const auto result = unit.alerts->lastText.isNotEmpty()        ? unit.alerts->lastText
                          : unitStatus == CommandLine::interrupted     ? interruptedText (unit)
                                                                       : juce::String ("Failed.");
        console.line (juce::String ((int) i + 1).paddedRight (' ', 6) + result.paddedRight (' ', 38) + "  "
                      + minutes (unit.endMs - unit.startMs).paddedLeft (' ', 5) + "  " + portsOf (unit.input, unit.output));
        if (status == CommandLine::completed && unitStatus != CommandLine::completed)
            status = unitStatus;
    }
    return interrupted ? (int) CommandLine::interrupted : status;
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
        case MainComponent::Start::portNotOpened:  return portError;
        case MainComponent::Start::notEnabled:     return portError;   // a list without a port
    }
    return failure;
}

juce::String CommandLine::helpText (const juce::String& program)
{
    return "usage: " + program + " --update [--port NAME | --input NAME --output NAME | --all]\n"
           "       " + program + " --find | --list | --help | --version\n"
           "\n"
           "Updates the firmware of the effects processor to " + juce::String (myProduct) + "\n"
           "over MIDI. Without options it opens its window; with them it works in the\n"
           "terminal.\n"
           "\n"
           "  --find           the units connected, and the ports each answers on: the\n"
           "                   Identity request to every MIDI output, about 300 ms each\n"
           "  --list           the MIDI inputs and outputs, one a line, with identifiers\n"
           "  --update         one whole update on the given ports, then the outcome;\n"
           "                   without a port, on the one unit found\n"
           "  --all            with --update: every unit found, all at once\n"
           "  --input NAME     the MIDI input the device answers on\n"
           "  --output NAME    the MIDI output the device listens to\n"
           "  --port NAME      both; a NAME is a port's whole name, or a part of it\n"
           "                   that only one port's name contains\n"
           "  --help           this text\n"
           "  --version        the program's version\n"
           "\n"
           "Exit status:\n"
           "  0    completed (with --all: every unit; else the status of the first\n"
           "       unit that did not complete)\n"
           "  1    another failure\n"
           "  2    wrong options\n"
           "  3    time out (no reply)\n"
           "  4    illegal device\n"
           "  5    device not in its update mode\n"
           "  6    transfer error\n"
           "  7    firmware image missing or altered\n"
           "  8    no MIDI service, or a port unknown, ambiguous or not opening\n"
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
        console.line ("YorlUpdater: " + error + " (--help shows the options)", true);
        return usage;
    }

    switch (options.mode)
    {
        case CommandLineOptions::Mode::help:
            *env.out << helpText();
            return completed;
        case CommandLineOptions::Mode::version:
            console.line (juce::String (ProgramInfo::name) + " " + ProgramInfo::version + " (" + myProduct + ")");
            return completed;
        case CommandLineOptions::Mode::list:
        {
            auto& midi = *env.services.midi;
            if (! midiServiceUsable (midi, console))
                return portError;
            listDevices (console, "input", midi.getInputDevices());
            listDevices (console, "output", midi.getOutputDevices());
            return completed;
        }
        case CommandLineOptions::Mode::find:
        {
            auto& midi = *env.services.midi;
            if (! midiServiceUsable (midi, console))
                return portError;
            if (findUnits (midi, env, console, true).empty())
            {
                console.line ("No unit answered on any of the " + juce::String (midi.getOutputDevices().size())
                              + " MIDI outputs.", true);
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
