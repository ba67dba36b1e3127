#include "CommandLine.h"

#include "CommandLineOptions.h"
#include "Console.h"
#include "PrintingAlerts.h"
#include "ProgressDisplay.h"
#include "UpdateWatcher.h"
#include "../device/DeviceFirmData.h"
#include "../device/ProgramInfo.h"
#include "../panel/MainComponent.h"
#include "../panel/UpdateLog.h"
#include "../system/TerminationSignals.h"

#include <iostream>

#include <sys/ioctl.h>
#include <unistd.h>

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

std::shared_ptr<UpdateLog> findLog (const PanelServices& services)
{
    for (const auto& listener : services.updateListeners)
        if (auto log = std::dynamic_pointer_cast<UpdateLog> (listener))
            return log;
    return {};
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

    void finish()
    {
        stopTimer();
        check();
        if (log != nullptr && log->getFile() != juce::File())
            console.line ((log->isIncomplete() ? "Update log (incomplete): " : "Update log: ")
                          + log->getFile().getFullPathName());
    }

private:
    void timerCallback() override { check(); }

    std::shared_ptr<UpdateLog> log;
    Console& console;
    bool told = false;
};

int update (const CommandLineOptions& options, CommandLine::Environment& env, Console& console)
{
    auto alerts = std::make_shared<PrintingAlerts> (console);
    auto watcher = std::make_shared<UpdateWatcher> (env.services.pollLimits);
    auto services = env.services;
    services.alerts = alerts;
    services.updateListeners.push_back (watcher);
    const auto log = findLog (services);
    if (log != nullptr)
        log->setOrigin ("command line");

    // The images first: without them nothing else matters. Building the panel
    // loads and verifies them; each failure prints its box's text.
    auto panel = std::make_unique<MainComponent> (services);
    if (! panel->allImagesLoaded())
    {
        console.line ("The firmware images are looked for in " + services.resources->getFolder().getFullPathName() + ".", true);
        return CommandLine::imageError;
    }

    auto& midi = *services.midi;
    if (! midiServiceUsable (midi, console))
        return CommandLine::portError;

    juce::String error;
    const auto input = findDevice (midi.getInputDevices(), options.input, "input", error);
    const auto output = error.isEmpty() ? findDevice (midi.getOutputDevices(), options.output, "output", error)
                                        : juce::MidiDeviceInfo();
    if (error.isNotEmpty())
    {
        console.line (error, true);
        return CommandLine::portError;
    }

    bool interrupted = false;
    const TerminationSignals signals ([&interrupted] { interrupted = true; }, true);

    panel->updateMIDIDeviceList();   // the lists as just asked for
    if (! panel->selectDevices (input.identifier, output.identifier))
    {
        console.line ("The MIDI ports changed while they were being opened; try again.", true);
        return CommandLine::portError;
    }

    console.line ("Updating the device on \"" + input.name + "\" / \"" + output.name + "\" with " + myProduct + " ("
                  + juce::String (panel->getTotalBytes()) + " bytes).");
    LogReport logReport (log, console);
    panel->execute();
    if (panel->isThreadRunning())
    {
        ProgressDisplay display (console, *watcher, panel->getTotalBytes(), env.quietNoticeMs);
        alerts->beforeBox = [&display, &logReport] { display.update(); logReport.check(); };
        env.runMessageLoopUntil ([&] { return interrupted || ! panel->isThreadRunning(); });
        alerts->beforeBox = nullptr;
    }
    console.endProgress();

    panel.reset();   // an update still running stops within a poll; nothing more is sent
    logReport.finish();

    if (interrupted)
    {
        console.line (watcher->mayHaveChangedTheDevice()
                          ? "Update interrupted: the device did not get all of its firmware and needs a new update."
                          : "Update interrupted before anything on the device was erased: nothing on the device was changed.",
                      true);
        return CommandLine::interrupted;
    }
    return alerts->lastText.isNotEmpty() ? CommandLine::statusFor (alerts->lastText) : CommandLine::failure;
}
} // namespace

bool CommandLine::wanted (const juce::StringArray& args)
{
    return CommandLineOptions::wanted (args);
}

CommandLine::Status CommandLine::statusFor (const juce::String& text)
{
    if (text == "Firmware update completed!")                          return completed;
    if (text.startsWith ("Time out error("))                           return timedOut;
    if (text == "Illegal device connected.")                           return illegalDevice;
    if (text == "Please use the firmware update mode.")                return notInUpdateMode;
    if (text == "Transfer error occurred.")                            return transferError;
    if (text.endsWith (" file doesn't exist.") || text.startsWith ("Failed to load ")
        || (text.startsWith ("Invalid ") && text.endsWith (" file.")))  return imageError;
    if (text.startsWith ("Can't open MIDI "))                          return portError;
    return failure;
}

juce::String CommandLine::helpText (const juce::String& program)
{
    return "usage: " + program + " --update (--port NAME | --input NAME --output NAME)\n"
           "       " + program + " --list | --help | --version\n"
           "\n"
           "Updates the firmware of the effects processor to " + juce::String (myProduct) + "\n"
           "over MIDI. Without options it opens its window; with them it works in the\n"
           "terminal.\n"
           "\n"
           "  --list           the MIDI inputs and outputs, one a line, with identifiers\n"
           "  --update         one whole update on the given ports, then the outcome\n"
           "  --input NAME     the MIDI input the device answers on\n"
           "  --output NAME    the MIDI output the device listens to\n"
           "  --port NAME      both; a NAME is a port's whole name, or a part of it\n"
           "                   that only one port's name contains\n"
           "  --help           this text\n"
           "  --version        the program's version\n"
           "\n"
           "Exit status:\n"
           "  0    completed\n"
           "  1    another failure\n"
           "  2    wrong options\n"
           "  3    time out (no reply)\n"
           "  4    illegal device\n"
           "  5    device not in its update mode\n"
           "  6    transfer error\n"
           "  7    firmware image missing or altered\n"
           "  8    no MIDI service, or a port unknown, ambiguous or not opening\n"
           "  130  interrupted (Ctrl-C, SIGTERM, SIGHUP); once anything was erased,\n"
           "       the device needs a new update\n"
           "\n"
           "Each update is logged in $XDG_STATE_HOME/yorl-updater/\n"
           "(by default ~/.local/state/yorl-updater/); the newest 20 logs are kept.\n";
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
    env.terminal = ::isatty (STDOUT_FILENO) != 0;
    env.columns = []
    {
        winsize size {};
        return ::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? (int) size.ws_col : 0;
    };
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
