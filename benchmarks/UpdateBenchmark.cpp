// Whole updates of full-size images (every region filled: 1818 Code packets)
// through the real panel and update procedure against the emulated device,
// headless. Reports wall time, the device model's own time, the updater's own
// time per exchange (from a reply's arrival to the next request's send), CPU
// time and peak memory, and verifies the device's flash afterwards.
//
// Each scenario runs in a process of its own with JUCE's real message loop, as
// in the program: the loop that tests use (runDispatchLoopUntil) sleeps 1 ms
// whenever it finds no message, which would be measured as the updater's time.
//
// Each delay runs twice, without and with the update log (written to a
// temporary folder), to show what the log costs per exchange; these run the
// window's panel, which takes the message-thread lock for its progress display
// after every packet. Then one unit, 8, 16 and 32 units at once as
// --update --all runs them: panels never shown (no lock per packet), the
// images loaded and verified once and shared, 2 ms device, in one run.
//
// Then, on simulated time, full-size updates behind an interface whose small
// buffer drops bytes (the update finds its rate) and on a fast link with
// lost packets.
//
// usage: update-benchmark [--delays 0,2]   (reply delays in ms; 0 answers inside the send)
#include "device/DeviceFirmData.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/SimulatedClock.h"
#include "panel/MainComponent.h"
#include "updatelog/UpdateLog.h"
#include "text/UpdateTexts.h"
#include "resources/ResourceFolder.h"
#include "support/TestSupport.h"
#include "system/ProgramLocation.h"

#include <sys/resource.h>

#include <algorithm>
#include <iostream>

namespace
{
// The device's regions that take an image, as the update writes them.
const std::vector<FlashRegion> images = DeviceFirmData::getImageRegions();

// Boxes are answered at once; the benchmark only needs their texts.
class AutoDismissAlerts : public AlertPresenter
{
public:
    void showMessageBox (juce::MessageBoxIconType, const juce::String&, const juce::String& message) override
    {
        shown.add (message);
    }
    void showMessageBoxAsync (juce::MessageBoxIconType, const juce::String&, const juce::String& message,
                              std::function<void()> onDismissed) override
    {
        shown.add (message);
        onDismissed();
    }
    juce::StringArray shown;
};

// The requests of an update of the images in `folder` that sends each once:
// the Identity, Update-mode and Completion requests, and for each region with
// an image its Erase request and its image's Code packets (at least one).
size_t requestsSentOnce (const juce::File& folder)
{
    const auto packet = (std::int64_t) DeviceFirmData::getPacketSize();
    size_t requests = 3;
    for (const auto& image : images)
    {
        const auto bytes = folder.getChildFile (ResourceFolder::fileNameOf (image.image)).getSize();
        requests += 1 + (size_t) std::max<std::int64_t> (1, (bytes + packet - 1) / packet);
    }
    return requests;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1e6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec / 1e6;
}

long peakResidentKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort (values.begin(), values.end());
    return values[(size_t) std::min<double> ((double) values.size() - 1, p * (double) (values.size() - 1) + 0.5)];
}

struct Result
{
    bool verified = false;
    double wallS = 0, deviceS = 0, cpuS = 0, hostMedianMs = 0, hostP99Ms = 0;
    size_t exchanges = 0;
};

// `units` updates at once, each its own device, MIDI system and panel, as the
// command line's --update --all runs them.
Result runUpdate (const juce::File& folder, const FirmwareImages::Digests& digests, int delayMs, bool withLog,
                  int units, bool inWindow)
{
    struct Unit
    {
        std::shared_ptr<DeviceEmulator> device;
        std::shared_ptr<EmulatorMidiSystem> midi;
        std::shared_ptr<AutoDismissAlerts> alerts;
        std::unique_ptr<MainComponent> panel;
    };
    std::vector<Unit> bench ((size_t) units);
    Result result;
    // Loaded and verified once, shared by every unit, as --update --all does.
    const auto shared = FirmwareImages::load (ResourceFolder (folder), digests);
    for (auto& unit : bench)
    {
        unit.device = std::make_shared<DeviceEmulator>();
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.replyDelayMs = delayMs;
        midiOptions.deliverSynchronously = delayMs == 0;
        unit.midi = std::make_shared<EmulatorMidiSystem> (unit.device, midiOptions);
        unit.alerts = std::make_shared<AutoDismissAlerts>();

        PanelServices services;
        services.midi = unit.midi;
        services.alerts = unit.alerts;
        services.images = shared;
        services.neverShown = ! inWindow;
        if (withLog)
            services.updateListeners.push_back (std::make_shared<UpdateLog> (folder.getChildFile ("logs")));
        unit.panel = std::make_unique<MainComponent> (services);
        if (! unit.panel->allImagesLoaded())
            return result;
    }

    const double cpuBefore = cpuSeconds();
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (auto& unit : bench)
        for (auto* child : unit.panel->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == UpdateTexts::executeButton)
                button->triggerClick();

    // Ends the real message loop once every worker has finished.
    struct EndWatcher : juce::Timer
    {
        std::vector<Unit>* bench;
        void timerCallback() override
        {
            for (const auto& unit : *bench)
                if (unit.panel->isThreadRunning())
                    return;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    } endWatcher;
    endWatcher.bench = &bench;
    endWatcher.startTimer (20);
    juce::MessageManager::getInstance()->runDispatchLoop();
    endWatcher.stopTimer();
    result.wallS = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    result.cpuS = cpuSeconds() - cpuBefore;

    std::vector<double> hostMs;
    result.verified = true;
    for (const auto& unit : bench)
    {
        const auto exchanges = unit.midi->getExchanges();
        for (size_t i = 0; i < exchanges.size(); ++i)
        {
            result.deviceS += (exchanges[i].handledMs - exchanges[i].sentMs) / 1000.0 / units;   // per unit
            if (i + 1 < exchanges.size())
                hostMs.push_back (exchanges[i + 1].sentMs - exchanges[i].repliedMs);
        }
        result.exchanges += exchanges.size();

        // A fast wrong run must not pass: every image at its region, the rest erased.
        const auto flash = unit.device->getFlash();
        result.verified = result.verified && unit.alerts->shown == juce::StringArray (UpdateTexts::completed);
        for (const auto& image : images)
        {
            juce::MemoryBlock expected;
            folder.getChildFile (ResourceFolder::fileNameOf (image.image)).loadFileAsData (expected);
            result.verified = result.verified && std::equal (flash.begin() + image.address, flash.begin() + image.address + image.size,
                                                             static_cast<const std::uint8_t*> (expected.getData()));
        }
    }
    result.hostMedianMs = percentile (hostMs, 0.5);
    result.hostP99Ms = percentile (hostMs, 0.99);
    return result;
}
} // namespace

// One update over an emulated classic DIN MIDI cable (3,125 bytes a second
// each way), in real time, with images of a few packets each (a full-size
// update would take three quarters of an hour): its wall time over the time
// its bytes need on the wire shows what the update adds to the cable's own
// time (the waits, the turn-arounds).
int runDinScenario()
{
    constexpr int din = 3125;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::createTempFile ("update-benchmark");
    folder.createDirectory();
    const auto digests = test::writeImages (folder, { 8192, 4096, 100, 5000 });   // FS, Main, MAIN_INFO, Preset: 6 packets
    const auto requests = requestsSentOnce (folder);

    auto device = std::make_shared<DeviceEmulator> ([] { DeviceEmulator::Options o; o.strict = true; return o; }());
    EmulatorMidiSystem::Options midiOptions;
    midiOptions.linkBytesPerSecond = din;
    auto midi = std::make_shared<EmulatorMidiSystem> (device, midiOptions);
    auto alerts = std::make_shared<AutoDismissAlerts>();
    PanelServices services;
    services.midi = midi;
    services.images = FirmwareImages::load (ResourceFolder (folder), digests);
    services.alerts = alerts;
    services.neverShown = true;
    MainComponent panel (services);

    const double start = juce::Time::getMillisecondCounterHiRes();
    panel.execute();
    struct EndWatcher : juce::Timer
    {
        MainComponent* panel;
        void timerCallback() override
        {
            if (! panel->isThreadRunning())
                juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    } endWatcher;
    endWatcher.panel = &panel;
    endWatcher.startTimer (20);
    juce::MessageManager::getInstance()->runDispatchLoop();
    endWatcher.stopTimer();
    const double wallS = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    folder.deleteRecursively();

    std::int64_t wireBytes = 0;
    for (const auto& request : device->getLog())
        wireBytes += (std::int64_t) request.bytes.size();
    for (const auto& exchange : midi->getExchanges())
        wireBytes += exchange.replyBytes;
    const double wireS = (double) wireBytes / din;
    const bool verified = alerts->shown == juce::StringArray (UpdateTexts::completed) && device->getLog().size() == requests;
    std::cout << "| " << wireBytes << " | " << juce::String (wireS, 2) << " | " << juce::String (wallS, 2)
              << " | " << juce::String (wallS / wireS, 3) << " | " << (verified ? "yes" : "NO") << " |" << std::endl;
    return verified ? 0 : 1;
}

// Full-size images in `folder`: each exactly its region.
FirmwareImages::Digests makeFullSizeImages (const juce::File& folder)
{
    std::vector<int> sizes;
    sizes.reserve (images.size());
    for (const auto& image : images)
        sizes.push_back ((int) image.size);
    return test::writeImages (folder, sizes);
}

// What an update behind an emulated interface told of its waits and its rate.
struct InterfaceWatch : UpdateListener
{
    void replyMissing (double ms) override { lostWaitsMs += ms; }
    void earlierRepliesAwaited (int, int, double ms) override { lostWaitsMs += ms; }
    void sendRateLowered (const SendRateSearch::Change& change) override { rate = change.bytesPerSecond; }
    double lostWaitsMs = 0;   // the waits that lost sends cost: their own and the owed replies'
    int rate = 0;
};

// Full-size updates on simulated time (the program's own waits, polls of
// 1 ms), through an emulated cable and interface: a DIN cable without a
// buffer limit, behind interfaces whose small buffer drops bytes (the update
// finds a rate), and a fast link (ten times DIN) with lost packets, whose
// update less the waits of its lost sends is set against the same update
// without losses. Prints a row each.
int runInterfaceScenarios()
{
    constexpr int din = 3125;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::createTempFile ("update-benchmark");
    folder.createDirectory();
    const auto digests = makeFullSizeImages (folder);
    const auto shared = FirmwareImages::load (ResourceFolder (folder), digests);

    struct Row { int rate; int buffer; const char* losses; };
    const Row rows[] = {
        { din, 0, "" }, { din, 256, "" }, { din, 1024, "" }, { din, 4096, "" }, { din, 1024, "lose:code#900" },
        { 10 * din, 0, "" }, { 10 * din, 0, "lose:code#3" }, { 10 * din, 0, "lose:code#3, lose:code#900" },
    };
    double fastWithoutLossesMs = 0;
    int failures = 0;
    for (const auto& row : rows)
    {
        DeviceEmulator::Options options;
        options.strict = true;
        juce::String error;
        FaultScript::parse (row.losses, options.faults, error);
        auto device = std::make_shared<DeviceEmulator> (options);
        auto clock = std::make_shared<SimulatedClock>();
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.linkBytesPerSecond = row.rate;
        midiOptions.linkBufferBytes = row.buffer;
        midiOptions.clock = clock;
        auto midi = std::make_shared<EmulatorMidiSystem> (device, midiOptions);
        auto alerts = std::make_shared<AutoDismissAlerts>();
        auto watch = std::make_shared<InterfaceWatch>();
        PanelServices services;
        services.midi = midi;
        services.images = shared;
        services.alerts = alerts;
        services.clock = clock;
        services.neverShown = true;
        services.updateListeners.push_back (watch);
        {
            MainComponent panel (services);
            panel.execute();
            while (panel.isThreadRunning())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        const double ms = clock->nowMs();

        std::int64_t wireBytes = 0;   // what arrived whole, and the replies
        int packets = 0, sends = 0;
        for (const auto& request : device->getLog())
        {
            wireBytes += request.lost ? 0 : (std::int64_t) request.bytes.size();
            packets += request.kind == FaultScript::RequestKind::code && ! request.lost ? 1 : 0;
            sends += request.kind == FaultScript::RequestKind::code ? 1 : 0;
        }
        for (const auto& exchange : midi->getExchanges())
            wireBytes += exchange.replyBytes;
        const auto flash = device->getFlash();
        bool verified = alerts->shown == juce::StringArray (UpdateTexts::completed);
        for (const auto& image : images)
        {
            juce::MemoryBlock expected;
            folder.getChildFile (ResourceFolder::fileNameOf (image.image)).loadFileAsData (expected);
            verified = verified && std::equal (flash.begin() + image.address, flash.begin() + image.address + image.size,
                                               static_cast<const std::uint8_t*> (expected.getData()));
        }
        failures += verified ? 0 : 1;

        const bool fast = row.rate != din;
        if (fast && *row.losses == 0)
            fastWithoutLossesMs = ms;
        const double ratio = fast ? (ms - watch->lostWaitsMs) / fastWithoutLossesMs
                                  : ms / (1000.0 * (double) wireBytes / din);
        std::cout << "| " << (fast ? "10x DIN" : "DIN") << " | " << (row.buffer > 0 ? juce::String (row.buffer) : juce::String ("unlimited"))
                  << " | " << (*row.losses != 0 ? row.losses : "none") << " | " << wireBytes << " | "
                  << juce::String (ms / 1000.0, 1) << " | " << juce::String (watch->lostWaitsMs / 1000.0, 1) << " | "
                  << juce::String (ratio, 3) << " | " << (watch->rate > 0 ? juce::String (watch->rate) : juce::String ("unpaced"))
                  << " | " << sends - packets << " | " << (verified ? "yes" : "NO") << " |" << std::endl;
    }
    folder.deleteRecursively();
    return failures == 0 ? 0 : 1;
}

// Runs one scenario and prints its table row.
int runScenario (int delayMs, bool withLog, int units, bool inWindow)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::createTempFile ("update-benchmark");
    folder.createDirectory();
    const auto digests = makeFullSizeImages (folder);

    const auto r = runUpdate (folder, digests, delayMs, withLog, units, inWindow);
    folder.deleteRecursively();
    std::cout << "| " << (delayMs == 0 ? juce::String ("none (answered inside the send)") : juce::String (delayMs) + " ms")
              << " | " << (inWindow ? "window" : "command line") << " | " << (withLog ? "yes" : "no") << " | " << units << " | " << r.exchanges << " | " << juce::String (r.wallS, 2) << " | " << juce::String (r.deviceS, 3)
              << " | " << juce::String (r.hostMedianMs, 3) << " | " << juce::String (r.hostP99Ms, 3)
              << " | " << juce::String (r.cpuS, 2) << " | " << peakResidentKiB() / 1024
              << " | " << (r.verified ? "yes" : "NO") << " |" << std::endl;
    return r.verified ? 0 : 1;
}

int main (int argc, char* argv[])
{
    juce::StringArray delays { "0", "2" };
    const juce::String option = argc > 1 ? argv[1] : "";
    if (argc == 2 && option == "--din-scenario")
        return runDinScenario();
    if (argc == 2 && option == "--interface-scenarios")
        return runInterfaceScenarios();
    if (argc == 6 && option == "--scenario")
        return runScenario (juce::String (argv[2]).getIntValue(), juce::String (argv[3]) == "log",
                            juce::String (argv[4]).getIntValue(), juce::String (argv[5]) == "window");
    if (argc == 3 && option == "--delays")
        delays = juce::StringArray::fromTokens (argv[2], ",", "");
    else if (argc != 1)
    {
        std::cerr << "usage: update-benchmark [--delays 0,2]\n";
        return 2;
    }

    std::uint64_t totalBytes = 0;
    for (const auto& image : images)
        totalBytes += image.size;
    std::cout << "Whole update: " << totalBytes << " bytes in " << (totalBytes + 4095) / 4096 << " Code packets\n\n"
              << "| reply delay | panel | update log | units at once | exchanges | wall s | device model s (per unit) "
                 "| updater per exchange, median ms | p99 ms | CPU s | peak RSS MiB | flash verified |\n"
              << "|---|---|---|---|---|---|---|---|---|---|---|---|" << std::endl;

    const auto self = ProgramLocation::executableFile().getFullPathName();
    int failures = 0;
    // A process per scenario: the real message loop cannot be restarted once stopped.
    const auto scenario = [&] (const juce::String& delay, const char* log, int units, const char* panel)
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self, "--scenario", delay.trim(), log, juce::String (units), panel }))
            return false;
        std::cout << child.readAllProcessOutput() << std::flush;
        failures += child.getExitCode() != 0 ? 1 : 0;
        return true;
    };
    for (const auto& delay : delays)
        for (const char* log : { "nolog", "log" })
            if (! scenario (delay, log, 1, "window"))
                return 1;
    // Several units at once (--update --all), up to a factory line's 32
    // (the demo's largest bench), against one, 2 ms device.
    for (int units : { 1, 8, 16, 32 })
        if (! scenario ("2", "nolog", units, "command-line"))
            return 1;

    // Over a classic DIN MIDI cable.
    std::cout << "\nOver an emulated DIN MIDI cable (3125 bytes a second each way), a strict device, real time:\n\n"
              << "| bytes on the wire | their wire time s | update wall s | ratio | every request once |\n"
              << "|---|---|---|---|---|" << std::endl;
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self, "--din-scenario" }))
            return 1;
        std::cout << child.readAllProcessOutput() << std::flush;
        failures += child.getExitCode() != 0 ? 1 : 0;
    }
    std::cout << "\nBehind a MIDI interface whose buffer drops what comes faster than the cable carries it, "
                 "full-size images, a strict device, simulated time (DIN rows: the update over the wire time of the bytes "
                 "that arrived whole; the fast link: the update less the waits of its lost sends over the same update "
                 "without losses):\n\n"
              << "| link | interface buffer | losses | bytes on the wire | update s | waits of lost sends s | ratio "
                 "| rate found | sends lost or broken | flash verified |\n"
              << "|---|---|---|---|---|---|---|---|---|---|" << std::endl;
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self, "--interface-scenarios" }))
            return 1;
        std::cout << child.readAllProcessOutput() << std::flush;
        failures += child.getExitCode() != 0 ? 1 : 0;
    }
    const std::uint64_t packets = (totalBytes + 4095) / 4096;
    const std::uint64_t fullWireBytes = totalBytes + (totalBytes + 6) / 7   // packed 8 to 7
                                      + packets * (16 + 2 + 7);               // packet overhead and reply
    std::cout << "\nA whole update of full-size images puts about " << juce::String ((double) fullWireBytes / 1e6, 2)
              << " MB on the wire: " << juce::String ((double) fullWireBytes / 3125.0 / 60.0, 1) << " minutes at 3125 bytes a second.\n";

    std::cout << "\nCPU time and peak RSS are the whole process's, the in-process device models included "
                 "(each unit's 8 MiB flash and its log of every request, about 9 MiB); the images (7.4 MB) are held once.\n";
    return failures == 0 ? 0 : 1;
}
