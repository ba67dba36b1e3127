// An update cut at every request, in every way it can be cut: the window
// closed or Ctrl-C just after the request was sent, the cable pulled, the
// device restarted before or after carrying it out, the updater's process
// killed. The cut run never says "completed", says what failed and where it
// stopped; a second update on the device as it was left completes, with every
// region holding its image. Simulated time: the time-outs on the way cost
// nothing.
#include "cli/CommandLine.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/FlashCheck.h"
#include "emulator/SimulatedClock.h"
#include "panel/MainComponent.h"
#include "panel/UpdateLog.h"
#include "panel/UpdateTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace
{
using Kind = FaultScript::RequestKind;

enum class Cut { windowClosed, ctrlC, cablePulled, restartBefore, restartAfter, restartAfterSilent, processKilled };

const char* nameOf (Cut cut)
{
    switch (cut)
    {
        case Cut::windowClosed:       return "window closed after the send";
        case Cut::ctrlC:              return "Ctrl-C after the send";
        case Cut::cablePulled:        return "cable pulled";
        case Cut::restartBefore:      return "device restarted before carrying it out";
        case Cut::restartAfter:       return "device restarted after carrying it out";
        case Cut::restartAfterSilent: return "device restarted after it, silent out of update mode";
        case Cut::processKilled:      return "updater's process killed";
    }
    return "";
}

// The fault script that makes the cut at request k (counted over all requests).
juce::String faultsFor (Cut cut, int k)
{
    const auto at = "any#" + juce::String (k);
    switch (cut)
    {
        case Cut::cablePulled:        return "lose:" + at + "x1000000";   // nothing arrives any more, so nothing answers
        case Cut::restartBefore:      return "restart:" + at;
        case Cut::restartAfter:       return "restart-after:" + at;
        case Cut::restartAfterSilent: return "restart-after-silent:" + at;
        case Cut::processKilled:      return "kill:" + at;
        case Cut::windowClosed:
        case Cut::ctrlC:              break;
    }
    return {};
}

// The box a cut at a request of `kind` ends with; empty: none (interrupted).
juce::String expectedBox (Cut cut, Kind kind)
{
    const auto timeOut = [kind]
    {
        switch (kind)
        {
            case Kind::identity:   return UpdateTexts::timeOut[0];
            case Kind::updateMode: return UpdateTexts::timeOut[1];
            case Kind::erase:      return UpdateTexts::timeOut[2];
            case Kind::code:       return UpdateTexts::timeOut[3];
            default:               return UpdateTexts::timeOut[4];
        }
    };
    switch (cut)
    {
        case Cut::cablePulled:
        case Cut::restartAfterSilent:
            return timeOut();
        case Cut::restartBefore:
        case Cut::restartAfter:
            // A Code packet is sent again once its wait is over: the device,
            // back by then, is out of update mode. Other requests are sent once.
            return kind == Kind::code ? juce::String (UpdateTexts::transferError) : timeOut();
        case Cut::windowClosed:
        case Cut::ctrlC:
        case Cut::processKilled:
            break;
    }
    return {};
}

// Holds the worker at the k-th send (just before its bytes go out) after
// making the cut, until the cut has reached it as the exit request.
struct CutAtSend : UpdateListener
{
    int k = 0;
    std::function<void()> cut;
    std::atomic<int> sent { 0 };

    void requestSent (Request, std::uint32_t, std::uint32_t, int) override
    {
        if (++sent != k)
            return;
        cut();
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) test::promptlyMs;
        while (! juce::Thread::currentThreadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }
};

struct ImageSet
{
    const char* what;
    juce::File folder;
    std::shared_ptr<const FirmwareImages> loaded;   // null: the shipped ones from `folder`
};

// One update on `device`; its boxes, its log's lines, and, for the command
// line, its exit status and JSON records.
struct Outcome
{
    juce::StringArray boxes, log;
    int status = -1;
    juce::StringArray records;
};

struct Sweep
{
    explicit Sweep (const ImageSet& set) : images (set) {}

    const ImageSet& images;
    test::TempFolder logs;
    // One clock for a cut run and the update after it: a restarted device is
    // back a second after it went.
    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
    // A window's update moves the bar under the message thread's lock; the
    // other runs leave it alone (several times faster).
    bool neverShown = true;

    PanelServices servicesFor (const std::shared_ptr<DeviceEmulator>& device, std::shared_ptr<test::RecordingAlerts> alerts,
                               std::shared_ptr<UpdateLog> log)
    {
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.clock = clock;
        auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions), images.folder,
                                            std::move (alerts), images.loaded);
        services.clock = clock;
        services.neverShown = neverShown;
        services.updateListeners.push_back (std::move (log));
        return services;
    }

    static juce::StringArray linesOf (const std::shared_ptr<UpdateLog>& log)
    {
        return juce::StringArray::fromLines (log->getFile().loadFileAsString().trimEnd());
    }

    // The window's update, closed (the panel destroyed, as the window's
    // close button does) once `cutAt` says so.
    Outcome window (const std::shared_ptr<DeviceEmulator>& device, std::shared_ptr<CutAtSend> cutAt = nullptr)
    {
        auto alerts = std::make_shared<test::RecordingAlerts>();
        auto log = std::make_shared<UpdateLog> (logs.get());
        auto services = servicesFor (device, alerts, log);
        std::atomic<bool> close { false };
        if (cutAt != nullptr)
        {
            cutAt->cut = [&close] { close = true; };
            services.updateListeners.push_back (cutAt);
        }
        auto panel = std::make_unique<MainComponent> (services);
        EXPECT_EQ (panel->execute(), MainComponent::Start::started);
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return close || ! panel->isThreadRunning(); }, test::wholeUpdateMs));
        panel.reset();
        Outcome outcome;
        outcome.boxes = alerts->messages();
        outcome.log = linesOf (log);
        return outcome;
    }

    // The command line's update, Ctrl-C pressed once `cutAt` says so.
    Outcome commandLine (const std::shared_ptr<DeviceEmulator>& device, std::shared_ptr<CutAtSend> cutAt)
    {
        auto log = std::make_shared<UpdateLog> (logs.get());
        CommandLine::Environment env;
        env.services = servicesFor (device, nullptr, log);
        cutAt->cut = [] { test::pressCtrlC(); };
        env.services.updateListeners.push_back (cutAt);
        std::ostringstream out, err;
        env.out = &out;
        env.err = &err;
        env.runMessageLoopUntil = [] (const std::function<bool()>& done) { test::runMessageLoopUntil (done, test::wholeUpdateMs); };
        Outcome outcome;
        outcome.status = CommandLine::run ({ "--update", "--port", "K4x", "--json" }, std::move (env));
        outcome.boxes = juce::StringArray::fromLines (juce::String (err.str()).trimEnd());
        outcome.records = juce::StringArray::fromLines (juce::String (out.str()).trimEnd());
        outcome.log = linesOf (log);
        return outcome;
    }
};

// The requests of a whole update, as the device receives them.
std::vector<DeviceEmulator::Request> wholeUpdate (Sweep& sweep)
{
    auto device = std::make_shared<DeviceEmulator>();
    const auto outcome = sweep.window (device);
    EXPECT_EQ (outcome.boxes, juce::StringArray (UpdateTexts::completed));
    return device->getLog();
}

// The cut points of an update of `requests`: all, or with `sampled` every
// request that is not a Code packet, the first and last packet of each
// region, and packets spread evenly between.
std::vector<int> cutPoints (const std::vector<DeviceEmulator::Request>& requests, int sampled)
{
    std::vector<int> points;
    const int n = (int) requests.size();
    for (int k = 1; k <= n; ++k)
    {
        const auto& r = requests[(size_t) k - 1];
        const bool regionEdge = r.kind != Kind::code || requests[(size_t) k - 2].kind != Kind::code
                             || k == n || requests[(size_t) k].kind != Kind::code;
        if (sampled == 0 || regionEdge || k % (n / sampled) == 0)
            points.push_back (k);
    }
    return points;
}

bool everyRegionHoldsItsImage (const std::vector<std::uint8_t>& flash, const juce::File& images, juce::String& why)
{
    const auto regions = FlashCheck::check (flash, images);
    for (const auto& region : regions)
        why << region.line() << "; ";
    return FlashCheck::allHoldTheirImages (regions);
}

// The end of a log that did not complete: where it stopped, then the end
// (the box dismissed after it, when one showed).
void expectStoppedAndEnded (const juce::StringArray& log, size_t stoppedAt, bool erased, const juce::String& box)
{
    int end = log.size() - 1;
    if (end >= 0 && log[end].endsWith (" box dismissed"))
        --end;
    ASSERT_GE (end, 1);
    const auto device = erased ? "the device needs a new update" : "nothing on the device changed";
    EXPECT_TRUE (log[end - 1].contains (" stopped at request " + juce::String ((int) stoppedAt) + " (")
                 && log[end - 1].endsWith (device)) << log[end - 1];
    if (box.isEmpty())
        EXPECT_TRUE (log[end].contains (" end: interrupted") && log[end].endsWith (device)) << log[end];
    else
        EXPECT_TRUE (log[end].endsWith (" end: failed: " + box + (erased ? "; " + juce::String (device) : juce::String())))
            << log[end];
}

void sweepAll (const ImageSet& images, int sampled, int& cutsTried)
{
    Sweep sweep (images);
    const auto requests = wholeUpdate (sweep);
    ASSERT_GT (requests.size(), 8u);
    const Cut cuts[] = { Cut::windowClosed, Cut::ctrlC, Cut::cablePulled, Cut::restartBefore,
                         Cut::restartAfter, Cut::restartAfterSilent };

    for (const int k : cutPoints (requests, sampled))
        for (const auto cut : cuts)
        {
            const auto kind = requests[(size_t) k - 1].kind;
            SCOPED_TRACE (juce::String (images.what) + ": request " + juce::String (k) + " ("
                          + FaultScript::kindName (kind) + "), " + nameOf (cut));
            ++cutsTried;

            DeviceEmulator::Options options;
            juce::String error;
            ASSERT_TRUE (FaultScript::parse (faultsFor (cut, k), options.faults, error)) << error;
            auto device = std::make_shared<DeviceEmulator> (options);
            auto cutAt = std::make_shared<CutAtSend>();
            cutAt->k = k;
            sweep.clock = std::make_shared<SimulatedClock>();

            sweep.neverShown = cut != Cut::windowClosed;
            const auto outcome = cut == Cut::ctrlC ? sweep.commandLine (device, cutAt)
                                 : cut == Cut::windowClosed ? sweep.window (device, cutAt)
                                                            : sweep.window (device);
            sweep.neverShown = true;
            const auto box = expectedBox (cut, kind);
            const bool erased = k >= 3;   // the first Erase request is the third
            EXPECT_FALSE (outcome.boxes.contains (UpdateTexts::completed));
            if (cut == Cut::ctrlC)
            {
                EXPECT_EQ (outcome.status, CommandLine::interrupted);
                EXPECT_TRUE (outcome.boxes.joinIntoString ("\n").contains (erased ? "needs a new update" : "nothing on the device"))
                    << outcome.boxes.joinIntoString ("\n");
                ASSERT_EQ (outcome.records.size(), 1);
                EXPECT_EQ ((int) juce::JSON::parse (outcome.records[0])["status"], (int) CommandLine::interrupted) << outcome.records[0];
            }
            else
            {
                EXPECT_EQ (outcome.boxes, box.isEmpty() ? juce::StringArray() : juce::StringArray (box));
            }
            // Where it stopped: the request after which it was cut, or the
            // last send of the request that went unanswered.
            const auto stoppedAt = cut == Cut::windowClosed || cut == Cut::ctrlC ? (size_t) k : device->getLog().size();
            expectStoppedAndEnded (outcome.log, stoppedAt, erased, box);

            // The second update, on the device as the cut left it: restarted
            // (out of update mode), or still in update mode with the cable
            // back in, as a device that was never restarted.
            const bool restarted = device->hasForgottenUpdateMode();
            EXPECT_EQ (restarted, cut == Cut::restartBefore || cut == Cut::restartAfter || cut == Cut::restartAfterSilent);
            if (! restarted)
            {
                DeviceEmulator::Options pluggedIn;
                pluggedIn.flash = device->getFlash();
                device = std::make_shared<DeviceEmulator> (pluggedIn);
            }
            const auto again = sweep.window (device);
            EXPECT_EQ (again.boxes, juce::StringArray (UpdateTexts::completed));
            juce::String why;
            EXPECT_TRUE (everyRegionHoldsItsImage (device->getFlash(), images.folder, why)) << why;
        }
}
} // namespace

#if ! JUCE_WINDOWS
namespace
{
// Runs the demo's command line; its output (standard output and error) and,
// in the last line, its exit status as the shell tells it (128 + the signal
// for a process killed by one).
juce::StringArray runDemo (const juce::File& state, juce::StringArray args)
{
    args.insert (0, test::demoProgram().getFullPathName());
    args.insert (0, "\"$0\" \"$@\"; echo \"exit $?\"");
    args.insert (0, "-c");
    args.insert (0, "/bin/sh");
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    setenv ("XDG_STATE_HOME", state.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess demo;
    const bool started = demo.start (args);
    setenv ("XDG_STATE_HOME", saved.toRawUTF8(), 1);
    EXPECT_TRUE (started);
    return juce::StringArray::fromLines (demo.readAllProcessOutput().trimEnd());
}

// The updater's process killed hard (SIGKILL) just as request k reaches the
// device: in the demo the emulated device lives in the updater's process, so
// the device saves its flash first (it keeps it, as a real one would). The
// run never says "completed" nor exits 0, its log ends without an end (what
// it knew was not an outcome), and a second update completes on the flash left.
void sweepKills (const ImageSet& shipped, int& tried)
{
    Sweep sweep (shipped);
    const auto requests = wholeUpdate (sweep);
    test::TempFolder work;
    for (const int k : cutPoints (requests, 2))
    {
        const auto kind = requests[(size_t) k - 1].kind;
        // Every kind of request, where the regions begin and end: the points
        // between them are the in-process sweep's.
        if (kind == Kind::code && k % 7 != 0 && requests[(size_t) k - 2].kind == Kind::code)
            continue;
        SCOPED_TRACE ("request " + juce::String (k) + " (" + FaultScript::kindName (kind) + ")");
        ++tried;
        const auto state = work.file ("state-" + juce::String (k));
        const auto cutFlash = work.file ("cut-" + juce::String (k) + ".flash");
        const auto output = runDemo (state, { "--update", "--port", "K4x", "--json", "--delay", "0",
                                             "--faults", "kill:any#" + juce::String (k), "--flash-out", cutFlash.getFullPathName() });
        EXPECT_EQ (output[output.size() - 1], "exit 137") << output.joinIntoString ("\n");
        EXPECT_FALSE (output.joinIntoString ("\n").contains (UpdateTexts::completed));
        const auto logs = state.getChildFile ("yorl-updater").findChildFiles (juce::File::findFiles, false, "update-*.log");
        ASSERT_EQ (logs.size(), 1);
        EXPECT_FALSE (logs[0].loadFileAsString().contains (" end: ")) << "killed before the outcome was known";

        const auto repairedFlash = work.file ("repaired-" + juce::String (k) + ".flash");
        const auto again = runDemo (state, { "--update", "--port", "K4x", "--json", "--delay", "0", "--flash-in",
                                             cutFlash.getFullPathName(), "--flash-out", repairedFlash.getFullPathName() });
        EXPECT_EQ (again[again.size() - 1], "exit 0") << again.joinIntoString ("\n");
        juce::MemoryBlock saved;
        ASSERT_TRUE (repairedFlash.loadFileAsData (saved));
        const auto* bytes = static_cast<const std::uint8_t*> (saved.getData());
        juce::String why;
        EXPECT_TRUE (everyRegionHoldsItsImage ({ bytes, bytes + saved.getSize() }, shipped.folder, why)) << why;
    }
}
} // namespace
#endif


TEST (InterruptionSweep, EveryRequestEveryCutFailsAndTheNextUpdateRepairs)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int cuts = 0;
    const ImageSet small { "small images", test::smallImages().folder.get(), test::smallImages().loaded };
    sweepAll (small, 0, cuts);
    const int smallCuts = cuts;
    const ImageSet shipped { "shipped images", test::shippedImagesFolder(), nullptr };
    sweepAll (shipped, 12, cuts);
    int kills = 0;
   #if ! JUCE_WINDOWS
    sweepKills (shipped, kills);
   #endif
    std::cout << "[ sweep    ] " << cuts + kills << " cut points (" << smallCuts << " with small images, " << kills
              << " of them the updater killed), "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s" << std::endl;
}

