/*
 * Decides whether the arguments ask for terminal work, parses them, then lists the MIDI ports or
 * runs one firmware update and returns an exit status. Streams, services and the message loop come
 * in through an Environment, and systemEnvironment() supplies the real ones. An update drives the
 * same MainComponent as the window: its worker reports to ProgressCounter, ProgressDisplay reads
 * that on the message thread, and the panel's boxes arrive at PrintingAlerts. Display and boxes
 * share one Console, which keeps the redrawn line apart from whole lines. Unless interrupted, a
 * started update gets its status from the last box's text.
 */
#include "CommandLine.h"

#include "ProgramInfo.h"
#include "TerminationSignals.h"
#include "../device/DeviceFirmData.h"
#include "../panel/MainComponent.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
// Lines to standard output and error; a progress line on a terminal is redrawn
// in place and ended before any other line.
class Console
{
public:
    Console (std::ostream& o, std::ostream& e, bool t) : out (o), err (e), terminal (t) {}

    void line (const juce::String& text, bool error = false)
    {
        // Needed before an error line too: both streams often show on the same terminal, where the
        // text would run on after the progress line.
        endProgress();
        (error ? err : out) << text << std::endl;
    }

    void progress (const juce::String& text)
    {
        if (terminal)
        {
            // The carriage return only moves the cursor, so a shorter text is padded to cover the
            // one before: after 40 characters, 36 new ones get 4 spaces.
            out << "\r" << text.paddedRight (' ', juce::jmax (text.length(), lastLength)) << std::flush;
            // The length without padding is enough, as the padding has already blanked the rest.
            lastLength = text.length();
            progressOpen = true;
        }
        else
        {
            out << text << std::endl;
        }
    }

    void endProgress()
    {
        if (progressOpen)
            out << std::endl;
        progressOpen = false;
    }

private:
    std::ostream& out;
    std::ostream& err;
    bool terminal;
    bool progressOpen = false;
    int lastLength = 0;
};

// The program's message boxes as lines: errors on standard error, the success
// on standard output. Nothing waits for a user: a box is dismissed as shown.
class PrintingAlerts : public AlertPresenter
{
public:
    explicit PrintingAlerts (Console& c) : console (c) {}

    void showMessageBox (juce::MessageBoxIconType icon, const juce::String&, const juce::String& message) override
    {
        show (icon, message);
    }

    void showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String&, const juce::String& message,
                              std::function<void()> onDismissed) override
    {
        show (icon, message);
        // Runs before this call returns, so the caller must be ready for its callback at once.
        onDismissed();
    }

    void closeOpenBoxes() override {}

    // Text of the latest box, empty until one is shown; update() turns it into the exit status.
    juce::String lastText;
    std::function<void()> beforeBox;   // brings the progress display up to date

private:
    void show (juce::MessageBoxIconType icon, const juce::String& message)
    {
        // Set only while a ProgressDisplay exists; a box shown as the panel is built or started
        // finds it empty.
        if (beforeBox)
            beforeBox();
        lastText = message;
        console.line (message, icon != juce::MessageBoxIconType::InfoIcon);
    }

    Console& console;
};

// The update's progress, reported on the worker thread, read by the display.
// Each tenth of the total crossed is kept for displays that print a line per
// 10 %, so none is missed however fast the update runs.
class ProgressCounter : public UpdateListener
{
public:
    void progressed (int written, int total) override
    {
        bytesWritten = written;
        // The product is taken in 64 bits because ten times a byte count can overflow an int. With
        // a total of 7000, 1400 bytes give tenth 2 and 2099 bytes still 2; a total of 0 counts as
        // done.
        const int tenth = total > 0 ? (int) ((juce::int64) written * 10 / total) : 10;
        // A single report that jumps from tenth 2 to tenth 5 adds one point, with that report's
        // bytes and time.
        if (tenth > lastTenth)
        {
            lastTenth = tenth;
            const std::lock_guard<std::mutex> guard (lock);
            tenths.push_back ({ written, juce::Time::getMillisecondCounterHiRes() });
        }
    }

    // The byte counts (and when) at the tenths crossed since the last call.
    struct Point { int written; double ms; };
    std::vector<Point> takeTenths()
    {
        // The list is swapped for an empty one under the lock, so the caller can print the points
        // without holding up the worker.
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (tenths, {});
    }

    std::atomic<int> bytesWritten { 0 };

private:
    int lastTenth = 0;   // worker thread only
    std::mutex lock;
    std::vector<Point> tenths;
};

// Prints the progress from the message thread: on a terminal one line redrawn
// in place every 200 ms; otherwise a line at every tenth of the total.
class ProgressDisplay : private juce::Timer
{
public:
    ProgressDisplay (Console& c, ProgressCounter& p, int total, bool t)
        : console (c), counter (p), totalBytes (total), terminal (t)
    {
        startMs = juce::Time::getMillisecondCounterHiRes();
        startTimer (200);
    }

    ~ProgressDisplay() override { stopTimer(); }

    // Runs on each timer tick and, through beforeBox, just before a box is printed, so progress
    // made since the last tick comes out ahead of the outcome.
    void update()
    {
        if (terminal)
            console.progress (describe (counter.bytesWritten, juce::Time::getMillisecondCounterHiRes()));
        else
            for (const auto& point : counter.takeTenths())
                console.progress (describe (point.written, point.ms));
    }

private:
    void timerCallback() override { update(); }

    // The rate is the average since the display was made, not the momentary one. With 1750000 of
    // 7000000 bytes after 35 s it is 50000 bytes a second, so the text has 25%, 50.0 kB/s and, for
    // the 5250000 bytes to go, 105 s as "1:45 left".
    juce::String describe (int written, double atMs) const
    {
        const double fraction = totalBytes > 0 ? (double) written / totalBytes : 1.0;
        const double seconds = (atMs - startMs) / 1000.0;
        const double rate = seconds > 0 ? written / seconds : 0.0;
        juce::String text;
        // The percentage is cut, not rounded, so 100% appears only when all bytes are written.
        text << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%  " << written << "/" << totalBytes
             << " bytes  " << juce::String (rate / 1000.0, 1) << " kB/s";
        // Without a rate there is nothing to divide by, and at the end no time is left to show.
        if (rate > 0 && written < totalBytes)
        {
            const int left = (int) ((totalBytes - written) / rate + 0.5);
            text << "  " << left / 60 << ":" << juce::String (left % 60).paddedLeft ('0', 2) << " left";
        }
        return text;
    }

    Console& console;
    ProgressCounter& counter;
    int totalBytes;
    bool terminal;
    double startMs;
};

// A device by name: the one named exactly so, else the only one whose name
// contains the text (letter case ignored). Sets `error` otherwise.
juce::MidiDeviceInfo findDevice (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name,
                                 const char* kind, juce::String& error)
{
    // The exact pass comes first so that a name contained in another can still be chosen: with
    // "Port 1" and "Port 10" present, "Port 1" finds the first, while "port 1" matches both and is
    // ambiguous.
    for (const auto& device : devices)
        if (device.name == name)
            return device;

    juce::Array<juce::MidiDeviceInfo> matches;
    for (const auto& device : devices)
        if (device.name.containsIgnoreCase (name))
            matches.add (device);
    if (matches.size() == 1)
        return matches.getFirst();

    // With no match the user sees every device there is, with several just the ones that matched.
    const auto& listed = matches.isEmpty() ? devices : matches;
    // The text is appended, so `error` must be empty on entry for callers to read it as this
    // search's result.
    error << "MIDI " << kind << " \"" << name << "\" "
          << (matches.isEmpty() ? "is not there" : "is ambiguous") << "; "
          << (listed.isEmpty() ? juce::String ("there is none") : juce::String (matches.isEmpty() ? "there are:" : "it matches:"));
    for (const auto& device : listed)
        error << "\n  " << device.name;
    // An empty device; callers tell failure by `error`, not by the returned value.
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
    // The identifier is only shown: --input, --output and --port are compared with names.
    for (const auto& device : devices)
        console.line (juce::String (kind) + ": " + device.name + "  [" + device.identifier + "]");
}

// After parse() returns true at least one of the four flags is set, and with `update` both port
// names are non-empty.
struct Options
{
    bool help = false, version = false, list = false, update = false;
    juce::String input, output;
};

bool parse (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--help" || arg == "-h")         options.help = true;
        else if (arg == "--version")                options.version = true;
        else if (arg == "--list")                   options.list = true;
        else if (arg == "--update")                 options.update = true;
        else if (arg == "--input" || arg == "--output" || arg == "--port")
        {
            // An empty name is refused here because every device name contains the empty text, so
            // findDevice() would match them all.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                error = arg + " needs a port name";
                return false;
            }
            const auto& value = args[++i];
            // --port passes both tests and sets both names. Later options win: "--port A --output
            // B" gives input A and output B.
            if (arg != "--output") options.input = value;
            if (arg != "--input")  options.output = value;
        }
        else
        {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (options.update && (options.input.isEmpty() || options.output.isEmpty()))
    {
        error = "--update needs the ports: --input NAME and --output NAME, or --port NAME";
        return false;
    }
    // Reached with port names alone, which ask for no action.
    if (! (options.help || options.version || options.list || options.update))
    {
        error = "--input, --output and --port go with --update";
        return false;
    }
    return true;
}

// Finds both ports before building the panel, so a wrong name ends the run with nothing opened.
// Then it starts the panel's worker, runs the message loop until the worker ends or a signal
// comes, and deletes the panel before reporting.
int update (const Options& options, CommandLine::Environment& env, Console& console)
{
    auto& midi = *env.services.midi;
    if (! midiServiceUsable (midi, console))
        return CommandLine::portError;

    juce::String error;
    const auto input = findDevice (midi.getInputDevices(), options.input, "input", error);
    // Skipped after a failed input search, so the message is about one port only.
    const auto output = error.isEmpty() ? findDevice (midi.getOutputDevices(), options.output, "output", error)
                                        : juce::MidiDeviceInfo();
    if (error.isNotEmpty())
    {
        console.line (error, true);
        return CommandLine::portError;
    }

    auto alerts = std::make_shared<PrintingAlerts> (console);
    auto progress = std::make_shared<ProgressCounter>();
    // A copy, so this run's alerts and listener are not left behind in the caller's environment.
    auto services = env.services;
    services.alerts = alerts;
    services.updateListeners.push_back (progress);

    // Declared before `signals`, whose callback refers to it, so it is destroyed later.
    bool interrupted = false;
    const TerminationSignals signals ([&interrupted] { interrupted = true; }, true);

    auto panel = std::make_unique<MainComponent> (services);
    if (! panel->selectDevices (input.identifier, output.identifier))
    {
        console.line ("The MIDI ports changed while they were being opened; try again.", true);
        return CommandLine::portError;
    }

    console.line ("Updating the device on \"" + input.name + "\" / \"" + output.name + "\" with " + myProduct + " ("
                  + juce::String (panel->getTotalBytes()) + " bytes).");
    panel->execute();
    // No worker after execute() means that the start was refused or the work is already over; a
    // box shown by then tells which, and without one the result is a plain failure.
    if (! panel->isThreadRunning())
        return alerts->lastText.isNotEmpty() ? CommandLine::statusFor (alerts->lastText) : CommandLine::failure;

    {
        ProgressDisplay display (console, *progress, panel->getTotalBytes(), env.terminal);
        // The callback refers to `display`, so it is cleared below before the display goes out of
        // scope.
        alerts->beforeBox = [&display] { display.update(); };
        env.runMessageLoopUntil ([&] { return interrupted || ! panel->isThreadRunning(); });
        alerts->beforeBox = nullptr;
    }
    // An interruption may print no box, which leaves the progress line open until here.
    console.endProgress();

    panel.reset();   // an update still running stops within a poll; nothing more is sent
    if (interrupted)
    {
        console.line ("Update interrupted: the device did not get all of its firmware and needs a new update.", true);
        return CommandLine::interrupted;
    }
    return CommandLine::statusFor (alerts->lastText);
}
} // namespace

// An unknown option alone does not count and leads to the window; beside a known one it reaches
// parse(), which rejects it.
bool CommandLine::wanted (const juce::StringArray& args)
{
    for (const auto* option : { "--list", "--update", "--help", "-h", "--version", "--input", "--output", "--port" })
        if (args.contains (option))
            return true;
    return false;
}

// Compares with the wording of the panel's boxes, so a changed text there must be changed here
// too, or its status falls back to `failure`, as it does for an empty text. Texts with a variable
// part are matched by their fixed start or end.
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

// Kept by hand in step with parse(), the matching in findDevice() and the status values.
juce::String CommandLine::helpText()
{
    return juce::String ("usage: YorlUpdater [--list | --update (--port NAME | --input NAME --output NAME) | --help | --version]\n"
           "\n"
           "Updates the firmware of the effects processor to ") + myProduct
         + " over MIDI. Without options it opens\n"
           "its window; with them it works in the terminal, without a window.\n"
           "\n"
           "  --list           the MIDI inputs and outputs, one a line, with their identifiers\n"
           "  --update         one whole update on the given ports, then the outcome\n"
           "  --input NAME     the MIDI input the device answers on\n"
           "  --output NAME    the MIDI output the device listens to\n"
           "  --port NAME      both; a NAME is a port's whole name, or a part of it that\n"
           "                   only one port's name contains\n"
           "  --help           this text;  --version  the program's version\n"
           "\n"
           "Exit status: 0 completed; 1 other failure; 2 wrong options; 3 time out (no reply);\n"
           "4 illegal device; 5 device not in its update mode; 6 transfer error; 7 firmware\n"
           "image missing or altered; 8 no MIDI service, or a port unknown, ambiguous or not\n"
           "opening; 130 interrupted (Ctrl-C, SIGTERM): the device then needs a new update.\n"
           "Each update is logged in $XDG_STATE_HOME/yorl-updater/ (~/.local/state/yorl-updater/).\n";
}

int CommandLine::run (const juce::StringArray& args, Environment env)
{
    Console console (*env.out, *env.err, env.terminal);
    Options options;
    juce::String error;
    // All arguments are checked before anything is done, so --help beside an unknown option still
    // gives the usage error.
    if (! parse (args, options, error))
    {
        console.line ("YorlUpdater: " + error + " (--help shows the options)", true);
        return usage;
    }
    // The first flag in this order wins, whatever the order of the arguments: --list with --update
    // only lists.
    if (options.help)
    {
        *env.out << helpText();
        return completed;
    }
    if (options.version)
    {
        console.line (juce::String (ProgramInfo::name) + " " + ProgramInfo::version + " (" + myProduct + ")");
        return completed;
    }
    if (options.list)
    {
        auto& midi = *env.services.midi;
        if (! midiServiceUsable (midi, console))
            return portError;
        listDevices (console, "input", midi.getInputDevices());
        listDevices (console, "output", midi.getOutputDevices());
        return completed;
    }
    return update (options, env, console);
}

int CommandLine::runOnThisSystem (const juce::StringArray& args)
{
    // Must outlive run(), whose timers, panel and message loop need JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (args, systemEnvironment());
}

CommandLine::Environment CommandLine::systemEnvironment()
{
    Environment env;
    env.services = PanelServices::platformDefaults();
    env.out = &std::cout;
    env.err = &std::cerr;
    // Standard output alone decides, since the progress goes there; redirecting only the errors
    // keeps the redrawn line.
    env.terminal = ::isatty (STDOUT_FILENO) != 0;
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
        // The condition is looked at every 20 ms on the message thread, so the loop ends up to
        // about that long after it becomes true.
        stopper.startTimer (20);
        // JUCE's loop cannot be started again once stopped, so this function serves one wait per
        // process.
        juce::MessageManager::getInstance()->runDispatchLoop();
    };
    return env;
}
