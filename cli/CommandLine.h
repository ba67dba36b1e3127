#pragma once

#include "../panel/MainComponent.h"
#include "../panel/PanelServices.h"

#include <functional>
#include <iosfwd>

// The updater without a window, for terminals and machines without a screen:
//   YorlUpdater --list | --find
//   YorlUpdater --update [--input NAME --output NAME | --port NAME | --all]
//   YorlUpdater --help | --version
// It drives the same panel and update procedure as the window, through the
// panel's public operations and its seams: boxes become printed lines, and
// the update's progress is printed as it goes. Without any of these options
// the program starts its window (other arguments are ignored, as always).
struct CommandLineOptions;
class Console;

class CommandLine
{
public:
    // Exit statuses, one per class of outcome.
    enum Status
    {
        completed       = 0,
        failure         = 1,     // anything not below
        usage           = 2,
        timedOut        = 3,     // "Time out error(1)" to "(5)"
        illegalDevice   = 4,
        notInUpdateMode = 5,
        transferError   = 6,
        imageError      = 7,     // an image missing, unreadable or altered
        portError       = 8,     // no MIDI service, a port unknown, ambiguous or not opening
        interrupted     = 130,   // Ctrl-C, SIGTERM, SIGHUP
    };

    struct Environment
    {
        PanelServices services;   // MIDI, images, update listeners; the boxes are the command line's
        juce::String program = "YorlUpdater";   // the name its usage errors and help give
        std::ostream* out = nullptr;
        std::ostream* err = nullptr;
        bool terminal = false;            // `out` is a terminal: progress is one line redrawn in place
        std::function<int()> columns;     // the terminal's width, 0 when unknown
        std::function<int()> rows;        // the terminal's height, 0 when unknown
        double quietNoticeMs = 10000;     // a reply awaited this long is reported as awaited
        // How long each output's Identity request is listened for (the help
        // text says the default).
        static constexpr int defaultFindListenMs = 300;
        int findListenMs = defaultFindListenMs;
        // Runs the message loop until `done` holds.
        std::function<void (const std::function<bool()>& done)> runMessageLoopUntil;
    };

    // True when the arguments ask for the command line rather than the window.
    static bool wanted (const juce::StringArray& args);

    // Runs the command line; returns the exit status.
    static int run (const juce::StringArray& args, Environment environment);

    // The real thing: the system's MIDI devices, standard output and error,
    // the real message loop (JUCE must be started, without a window).
    static Environment systemEnvironment();
    static int runOnThisSystem (const juce::StringArray& args);

    // The exit status for how an update ended, and for an Execute that could
    // not start one.
    static Status statusFor (UpdateListener::End end, UpdateListener::Failure failure);
    static Status statusFor (MainComponent::Start start);

    // `program` is the name the usage line gives.
    static juce::String helpText (const juce::String& program = "YorlUpdater");

private:
    static int run (const CommandLineOptions& options, Environment& environment, Console& console);
};
