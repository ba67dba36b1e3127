// updater-demo: the updater's window, panel and update procedure wired to an
// emulated device in the same process, listed as the only MIDI input and
// output. Shows a whole update (or, with the emulator's options, its failure
// boxes) on any machine with a display, without MIDI hardware. With --update
// or --list it is the updater's command line instead, on the same device.
#include "cli/CommandLine.h"
#include "cli/CommandLineOptions.h"
#include "app/HelloWorldWindow.h"
#include "device/ProgramInfo.h"
#include "system/ApplicationStart.h"
#include "system/TerminalOutput.h"
#include "system/TerminationSignals.h"
#include "lookandfeel/UpdaterLookAndFeel.h"
#include "emulator/CombinedMidiSystem.h"
#include "emulator/EmulatorCommandLine.h"
#include "emulator/EmulatorMidiSystem.h"
#include "panel/MainComponent.h"

#include <iostream>

namespace
{
constexpr int defaultDelayMs = 20;   // like a device writing flash: the bar visibly moves
constexpr int maxUnits = 32;
constexpr const char* program = "updater-demo";

juce::String usage()
{
    return "usage: updater-demo [device options]                  the window\n"
           "       updater-demo [device options] --update --port K4x  the command line\n"
           "       updater-demo [device options] --list | --find\n"
           "       updater-demo [device options] --units N --update --all\n"
           "       updater-demo --version | --help\n"
           "\n"
           "The updater on an emulated device in the same process, its only MIDI input\n"
           "and output. --update, --list, --find and their options are the updater's\n"
           "command line (YorlUpdater --help). With --units N (1 to 32, command line only)\n"
           "there are N such devices, \"K4x Emulator 1\" to \"K4x Emulator N\". Each device\n"
           "takes these:\n"
           "\n"
         + EmulatorCommandLine::usage ("updater-demo", defaultDelayMs, false)
               .fromFirstOccurrenceOf ("\n", false, false);
}

class UpdaterDemoApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "YORL Effector System Updater (demo)"; }
    const juce::String getApplicationVersion() override { return ProgramInfo::version; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String&) override
    {
        settings.replyDelayMs = defaultDelayMs;
        settings.rawMidiOptions = false;
        juce::String error;
        if (! settings.parse (getCommandLineParameterArray(), error) || settings.help)
        {
            if (settings.help)
                std::cout << usage();
            else
                std::cerr << program << ": " << error << " (--help shows the options)" << std::endl;
            setApplicationReturnValue (settings.help ? 0 : 2);
            quit();
            return;
        }
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << program << ": no display available; it needs a desktop session to run." << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        terminationSignals = std::make_unique<TerminationSignals>();
        device = settings.makeDevice();
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.replyDelayMs = settings.replyDelayMs;
        midiOptions.linkBytesPerSecond = settings.linkBytesPerSecond;
        midiOptions.linkBufferBytes = settings.linkBufferBytes;
        midiOptions.deviceName = settings.portName;

        auto services = PanelServices::platformDefaults();
        services.midi = std::make_shared<EmulatorMidiSystem> (device, midiOptions);
        window = std::make_unique<HelloWorldWindow> (new MainComponent (services));
    }

    void shutdown() override
    {
        window.reset();
        terminationSignals.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::String error;
        if (device != nullptr && ! settings.writeResults (*device, error))
        {
            std::cerr << program << ": " << error << std::endl;
            setApplicationReturnValue (1);
        }
    }

private:
    EmulatorCommandLine settings;
    UpdaterLookAndFeel lookAndFeel;   // outlives every component
    std::shared_ptr<DeviceEmulator> device;
    std::unique_ptr<TerminationSignals> terminationSignals;
    std::unique_ptr<HelloWorldWindow> window;
};
} // namespace

namespace
{
// The command line's options (and their values) out of the demo's arguments;
// the rest are the emulator's.
int runCommandLine (const juce::StringArray& args)
{
    juce::StringArray commandLine, emulator;
    int units = 1;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--units")
        {
            units = i + 1 < args.size() ? args[++i].getIntValue() : 0;
            if (units < 1 || units > maxUnits)
            {
                std::cerr << program << ": --units takes 1 to " << maxUnits << " (--help shows the options)" << std::endl;
                return CommandLine::usage;
            }
            continue;
        }
        (CommandLineOptions::isOption (args[i]) ? commandLine : emulator).add (args[i]);
        if (CommandLineOptions::takesValue (args[i]) && i + 1 < args.size())
            commandLine.add (args[++i]);
    }
    if (units != 1 && ! (commandLine.contains ("--update") || commandLine.contains ("--list") || commandLine.contains ("--find")))
    {
        std::cerr << program << ": --units goes with --update, --list or --find (--help shows the options)" << std::endl;
        return CommandLine::usage;
    }

    EmulatorCommandLine settings;
    settings.replyDelayMs = defaultDelayMs;
    settings.rawMidiOptions = false;
    juce::String error;
    if (! settings.parse (emulator, error))
    {
        std::cerr << program << ": " << error << " (--help shows the options)" << std::endl;
        return CommandLine::usage;
    }
    if (settings.help)
    {
        std::cout << usage();
        return CommandLine::completed;
    }

    ApplicationStart::withoutDisplay();
    const juce::ScopedJuceInitialiser_GUI juce;
    // One device, or a bench of them ("K4x Emulator 1", "K4x Emulator 2", ...)
    // for --find and --update --all; the results written are the first's.
    const auto emulate = [&settings] (const std::shared_ptr<DeviceEmulator>& emulated, const juce::String& name)
    {
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.replyDelayMs = settings.replyDelayMs;
        midiOptions.linkBytesPerSecond = settings.linkBytesPerSecond;
        midiOptions.linkBufferBytes = settings.linkBufferBytes;
        midiOptions.deviceName = name;
        return std::make_shared<EmulatorMidiSystem> (emulated, midiOptions);
    };
    auto device = settings.makeDevice();
    auto environment = CommandLine::systemEnvironment();
    environment.program = program;   // one prefix on every error, the command line's too
    if (units == 1)
    {
        environment.services.midi = emulate (device, settings.portName);
    }
    else
    {
        auto bench = std::make_shared<CombinedMidiSystem>();
        bench->add (emulate (device, settings.portName + " 1"));
        for (int unit = 2; unit <= units; ++unit)
            bench->add (emulate (std::make_shared<DeviceEmulator> (settings.device), settings.portName + " " + juce::String (unit)));
        environment.services.midi = bench;
    }
    const int status = CommandLine::run (commandLine, std::move (environment));
    if (! settings.writeResults (*device, error))
    {
        std::cerr << program << ": " << error << std::endl;
        return CommandLine::failure;
    }
    return status;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto args = ApplicationStart::arguments (argc, argv);
    if (! args.isEmpty())
        TerminalOutput::useStartingConsole();   // its help, its errors, its command line
    // Any of the updater's command-line options but --help (the demo's own
    // help covers both) is the command line, as with the updater itself; so
    // is --units, which only the command line takes.
    bool commandLine = false;
    for (const auto& arg : args)
        commandLine = commandLine || arg == "--units" || (CommandLineOptions::isOption (arg) && arg != "--help" && arg != "-h");
    if (commandLine)
        return ApplicationStart::finish (runCommandLine (args));

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new UpdaterDemoApplication(); };
    return ApplicationStart::finish (ApplicationStart::runApplication (argc, argv, args));
}
