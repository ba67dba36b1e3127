// The update over a slow cable: classic DIN MIDI carries 3,125 bytes a second,
// so a full Code packet needs 1.5 s to reach the device. Small images, the
// emulated cable and simulated time: each update takes a dozen exchanges and
// no real waiting, the same way on any machine.
#include "codec/SysExRequests.h"
#include "emulator/EmulatedCable.h"
#include "emulator/EmulatorCommandLine.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/SimulatedClock.h"
#include "panel/MainComponent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Kind = FaultScript::RequestKind;
constexpr int din = EmulatorCommandLine::dinBytesPerSecond;
const juce::String completed ("Firmware update completed!");

// The outcome of one update, as the device and the user saw it.
struct Run
{
    juce::StringArray boxes;
    const char* wrongRegion = nullptr;              // after "completed": a region the flash does not hold
    std::map<std::uint32_t, int> codeSends;         // sends of each Code packet, by address, lost ones included
    std::map<std::uint32_t, int> codeSendsLost;
    int requests = 0;
    int wireBytes = 0;                              // of every request and reply that crossed
    double ms = 0;                                  // simulated time the update took

    bool completedRight() const { return boxes == juce::StringArray (completed) && wrongRegion == nullptr; }
    bool completedWrong() const { return boxes.contains (completed) && wrongRegion != nullptr; }
    bool everyPacketOnce() const
    {
        for (const auto& [address, sends] : codeSends)
            if (sends != 1)
                return false;
        return ! codeSends.empty();
    }
};

struct Setup
{
    const char* faults = "";
    bool strict = false;
    int rate = din;
    int replyDelayMs = 0;
    int maxRate = 0;   // what the user gives with --max-rate
};

Run update (const Setup& setup)
{
    DeviceEmulator::Options options;
    options.strict = setup.strict;
    juce::String error;
    EXPECT_TRUE (FaultScript::parse (setup.faults, options.faults, error)) << error;
    auto device = std::make_shared<DeviceEmulator> (options);

    auto clock = std::make_shared<SimulatedClock>();
    EmulatorMidiSystem::Options midiOptions;
    midiOptions.linkBytesPerSecond = setup.rate;
    midiOptions.replyDelayMs = setup.replyDelayMs;
    midiOptions.clock = clock;
    auto midi = std::make_shared<EmulatorMidiSystem> (device, midiOptions);

    auto alerts = std::make_shared<test::RecordingAlerts>();
    auto services = test::makeServices (midi, {}, alerts);
    test::smallImages().useIn (services);
    services.clock = clock;
    services.maxSendBytesPerSecond = setup.maxRate;

    Run run;
    {
        MainComponent panel (services);
        EXPECT_EQ (panel.execute(), MainComponent::Start::started);
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }));
    }
    run.ms = clock->nowMs();
    run.boxes = alerts->messages();
    run.wrongRegion = test::smallImages().firstWrongRegion ([&] (std::uint32_t a, std::uint32_t n) { return device->getFlash (a, n); });
    for (const auto& r : device->getLog())
    {
        ++run.requests;
        run.wireBytes += (int) r.bytes.size();
        if (r.kind == Kind::code)
        {
            ++run.codeSends[r.address];
            run.codeSendsLost[r.address] += r.lost ? 1 : 0;
        }
    }
    return run;
}

// A full packet's wait, in ms of simulated time (one poll is 1 ms).
double fullPacketWaitMs()
{
    const PanelServices::PollLimits limits;
    return limits.forRequest (limits.codePacket, SysExRequests::codePacketWireBytes (4096));
}

// How long a full packet and its Status reply take on a DIN cable.
double fullPacketOnTheCableMs()
{
    return EmulatedCable::wireMs (SysExRequests::codePacketWireBytes (4096), din);
}
} // namespace

// No packet is sent twice because the link is slow: the device that refuses a
// second copy of a packet (strict) is updated as one that would take it.
TEST (SlowLink, EveryPacketSentOnceOverADinCable)
{
    for (const bool strict : { true, false })
        for (const int delayMs : { 0, 100, 600 })
        {
            SCOPED_TRACE (juce::String (strict ? "strict" : "NOR") + " device answering " + juce::String (delayMs) + " ms late");
            const auto run = update ({ "", strict, din, delayMs });
            EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
            EXPECT_TRUE (run.everyPacketOnce());
            // The cable is really there: the update lasts at least the wire time of its requests.
            EXPECT_GE (run.ms, EmulatedCable::wireMs (run.wireBytes, din));
        }
}

// A Code packet lost on the way is sent again, and the update either ends with
// every region right or fails; never "completed" with a hole.
TEST (SlowLink, ALostPacketIsSentAgain)
{
    const int packets = (int) update ({}).codeSends.size();
    ASSERT_GT (packets, 3);
    for (const bool strict : { true, false })
        for (int lost = 1; lost <= packets; ++lost)
        {
            const auto faults = "delay:code#1x100000=600, lose:code#" + juce::String (lost);
            SCOPED_TRACE (faults + (strict ? " (strict)" : ""));
            const auto run = update ({ faults.toRawUTF8(), strict });
            EXPECT_FALSE (run.completedWrong());
            EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
            for (const auto& [address, sends] : run.codeSends)
                EXPECT_EQ (sends, 1 + run.codeSendsLost.at (address)) << "packet at 0x" << std::hex << address;
        }
}

// The hazards of late replies and of other traffic on the cable, at DIN speed:
// a reply later than its packet's wait (the resend is out by then), losses
// around it, replies held back behind a late one, noise crossing before the
// replies.
TEST (SlowLink, LateRepliesAndNoiseNeverAcknowledgeAnotherPacket)
{
    // The first packet's reply comes 3 s after it has crossed, after its wait.
    struct Case { const char* what; const char* faults; bool strict; };
    const Case cases[] = {
        { "late reply, the resend's reply later still, the next packet lost",
          "delay:code#1=3000, delay:code#2=2600, lose:code#3", false },
        { "late reply, the resend lost, the next packet lost",
          "delay:code#1=3000, lose:code#2, lose:code#3", false },
        { "late reply, the strict device refuses the resend",
          "delay:code#1=3000", true },
        { "late reply, the next packet's first two sends lost",
          "delay:code#1=3000, lose:code#3x2", true },
        { "noise before every reply, replies 0.6 s late", "noise:any#1x100000, delay:code#1x100000=600", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = update ({ c.faults, c.strict });
        EXPECT_FALSE (run.completedWrong());
        EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
    }
}

// Reply delays around the edge of a full packet's wait, for the first packet:
// under it, at it, just over it, several times over it, with and without a
// later packet lost. Each ends completed with the flash right or failed, never
// completed over a wrong flash; within the wait every packet goes once.
TEST (SlowLink, ReplyDelaysAroundTheWaitsEdge)
{
    const double edge = fullPacketWaitMs() - fullPacketOnTheCableMs()
                      - EmulatedCable::wireMs (7, din);   // the Status reply crossing back
    struct Case { const char* what; double delayMs; bool withinTheWait; };
    const Case cases[] = {
        { "well under", edge - 500, true },
        { "just under", edge - 2, true },
        { "at the edge", edge - 0.5, true },
        { "just over", edge + 2, false },
        { "twice the wait", 2 * fullPacketWaitMs(), false },
        { "five times the wait", 5 * fullPacketWaitMs(), false },
        { "past all seven sends", 8 * fullPacketWaitMs(), false },
    };
    for (const auto& c : cases)
        for (const bool strict : { true, false })
            for (const char* losses : { "", ", lose:code#3", ", lose:code#4x2" })
            {
                const auto faults = "delay:code#1=" + juce::String ((int) c.delayMs) + losses;
                SCOPED_TRACE (juce::String (c.what) + ": " + faults + (strict ? " (strict)" : ""));
                const auto run = update ({ faults.toRawUTF8(), strict });
                EXPECT_FALSE (run.completedWrong());
                EXPECT_EQ (run.boxes.size(), 1);
                if (c.withinTheWait && *losses == 0)
                {
                    EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
                    EXPECT_TRUE (run.everyPacketOnce());
                }
            }
}

// The first report of the fault: no cable, every Code packet answered 1.6 s
// after it was sent, one of them lost, the shipped images. Short packets wait
// less than 1.6 s and are sent again; the lost one is sent again, and the
// update ends with every region right, or fails.
TEST (SlowLink, LateDeviceWithAPacketLost)
{
    for (const bool strict : { false, true })
        for (const int lost : { 31, 57, 90 })
        {
            const auto faults = "delay:code#1x100000=1600, lose:code#" + juce::String (lost);
            SCOPED_TRACE (faults + (strict ? " (strict)" : ""));
            DeviceEmulator::Options options;
            options.strict = strict;
            juce::String error;
            ASSERT_TRUE (FaultScript::parse (faults, options.faults, error)) << error;
            auto device = std::make_shared<DeviceEmulator> (options);
            auto clock = std::make_shared<SimulatedClock>();
            EmulatorMidiSystem::Options midiOptions;
            midiOptions.clock = clock;
            auto midi = std::make_shared<EmulatorMidiSystem> (device, midiOptions);
            auto alerts = std::make_shared<test::RecordingAlerts>();
            auto services = test::makeServices (midi, test::shippedImagesFolder(), alerts);
            services.clock = clock;
            services.neverShown = true;
            {
                MainComponent panel (services);
                ASSERT_EQ (panel.execute(), MainComponent::Start::started);
                ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }, test::wholeUpdateMs));
            }
            const auto wrong = test::firstWrongRegion (device->getFlash());
            EXPECT_FALSE (alerts->messages().contains (completed) && wrong != nullptr) << "completed over " << wrong;
            EXPECT_EQ (alerts->messages(), juce::StringArray (completed));
        }
}

// A device that takes the same time for every packet, whatever its size: the
// waits cover the slowest reply it has given, so its short packets (whose own
// wait is shorter than its delay) are not sent twice. With and without a cable.
TEST (SlowLink, SteadySlowDeviceGetsEveryPacketOnce)
{
    for (const int rate : { 0, din })
        for (const bool strict : { true, false })
            for (const int delayMs : { 500, 2000, 3500, 6000 })
            {
                SCOPED_TRACE ("every reply " + juce::String (delayMs) + " ms late, cable " + juce::String (rate)
                              + (strict ? " (strict)" : ""));
                const auto run = update ({ "", strict, rate, delayMs });
                EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
                EXPECT_TRUE (run.everyPacketOnce());
            }
}

// A link slower than the waits' share for each byte (0.64 ms, 1,562 bytes a
// second): when the user gives its rate, the waits follow it and every packet
// goes once; when not, packets are sent again, and the update still never
// ends "completed" over a wrong flash.
TEST (SlowLink, AKnownSlowRateSetsTheWaits)
{
    for (const int rate : { 300, 500, 800, 1180 })
        for (const bool strict : { true, false })
        {
            SCOPED_TRACE (juce::String (rate) + " bytes a second" + (strict ? " (strict)" : ""));
            const auto known = update ({ "", strict, rate, 0, rate });
            EXPECT_TRUE (known.completedRight()) << known.boxes.joinIntoString ("; ");
            EXPECT_TRUE (known.everyPacketOnce());

            for (const char* losses : { "", "lose:code#2", "lose:code#3x2" })
            {
                SCOPED_TRACE (losses);
                const auto unknown = update ({ losses, strict, rate });
                EXPECT_FALSE (unknown.completedWrong());
                EXPECT_EQ (unknown.boxes.size(), 1);
            }
        }
}
