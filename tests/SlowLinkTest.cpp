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
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using Kind = FaultScript::RequestKind;
constexpr int din = EmulatorCommandLine::dinBytesPerSecond;
constexpr int statusReplyBytes = 7;   // F0 … F7 of a Status reply
const juce::String completed (UpdateTexts::completed);

// The outcome of one update, as the device and the user saw it.
struct Run
{
    juce::StringArray boxes;
    std::vector<SendRateSearch::Change> rateChanges;
    int wireBytesOnce = 0;                          // of the requests that arrived whole, and their replies
    const char* wrongRegion = nullptr;              // after "completed": a region the flash does not hold
    std::map<std::uint32_t, int> codeSends;         // sends of each Code packet, by address, lost ones included
    std::map<std::uint32_t, int> codeSendsLost;
    int requests = 0;
    int wireBytes = 0;                              // of every request and reply that crossed
    double ms = 0;                                  // simulated time the update took

    bool completedRight() const { return boxes == juce::StringArray (completed) && wrongRegion == nullptr; }
    bool completedWrong() const { return boxes.contains (completed) && wrongRegion != nullptr; }
    int mostSendsOfAPacket() const
    {
        int most = 0;
        for (const auto& [address, sends] : codeSends)
            most = std::max (most, sends);
        return most;
    }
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
    int bufferBytes = 0;          // the interface's buffer towards the device; 0: unlimited
    bool shippedImages = false;   // else the small ones
    int maxRate = 0;              // the user's fixed rate; 0: none
    bool shown = true;            // the panel on screen (the window), or never (the command line)
};

// What the update told its listeners of its send rate.
struct RateChanges : UpdateListener
{
    void sendRateLowered (const SendRateSearch::Change& change) override { changes.push_back (change); }
    std::vector<SendRateSearch::Change> changes;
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
    midiOptions.linkBufferBytes = setup.bufferBytes;
    midiOptions.clock = clock;
    auto midi = std::make_shared<EmulatorMidiSystem> (device, midiOptions);

    auto alerts = std::make_shared<test::RecordingAlerts>();
    auto services = test::makeServices (midi, setup.shippedImages ? test::shippedImagesFolder() : juce::File(), alerts);
    if (! setup.shippedImages)
        test::smallImages().useIn (services);
    services.clock = clock;
    services.neverShown = ! setup.shown;
    services.maxSendBytesPerSecond = setup.maxRate;
    auto rates = std::make_shared<RateChanges>();
    services.updateListeners.push_back (rates);

    Run run;
    {
        MainComponent panel (services);
        EXPECT_EQ (panel.execute(), MainComponent::Start::started);
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }, test::wholeUpdateMs));
    }
    run.ms = clock->nowMs();
    run.boxes = alerts->messages();
    run.rateChanges = rates->changes;
    run.wrongRegion = setup.shippedImages ? test::firstWrongRegion (device->getFlash())
                                          : test::smallImages().firstWrongRegion ([&] (std::uint32_t a, std::uint32_t n)
                                                                                  { return device->getFlash (a, n); });
    for (const auto& r : device->getLog())
    {
        ++run.requests;
        run.wireBytes += (int) r.bytes.size();
        if (! r.lost)
            run.wireBytesOnce += (int) r.bytes.size() + statusReplyBytes;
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

// The waits the update starts from, as the device's protocol gives them: a
// Code packet's send waits 1,000 polls (1 ms each) and is sent seven times
// in all, every other request waits 90,000; the share per byte sent is twice
// a byte's time on a DIN cable (0.32 ms). Every other test reads them from
// PollLimits.
TEST (SlowLink, TheWaitsTheUpdateStartsFrom)
{
    const PanelServices::PollLimits limits;
    EXPECT_EQ (limits.codePacket, 1000);
    EXPECT_EQ (limits.codePacketSends, 7);
    EXPECT_EQ (limits.request, 90000);
    EXPECT_DOUBLE_EQ (limits.perByteSent, 2 * 1000.0 / 3125);
    EXPECT_EQ (limits.forRequest (limits.codePacket, 0), limits.codePacket) << "nothing added for no bytes";
}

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

// Behind a USB-to-DIN interface whose small buffer drops what comes faster than
// the cable carries it, every full packet arrives broken at full speed. With
// no option given, the update finds a rate that gets through, keeps it, and
// completes with the flash right in at most 1.25 times the wire time of its
// bytes at DIN's rate (the shipped images: the search's first waits are part
// of it). Without the search the update fails on the first full packet.
TEST (SlowLink, BehindAnInterfaceThatDropsBytesTheUpdateFindsARate)
{
    for (const int buffer : { 256, 1024, 4096 })
        for (const bool strict : { false, true })
            for (const bool shown : { true, false })   // the window's panel, the command line's
            {
                SCOPED_TRACE (juce::String (buffer) + "-byte interface buffer" + (strict ? ", strict device" : "")
                              + (shown ? ", in the window" : ", on the command line"));
                ::Setup setup;
                setup.strict = strict;
                setup.bufferBytes = buffer;
                setup.shippedImages = true;
                setup.shown = shown;
                const auto run = update (setup);
                EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
                ASSERT_EQ (run.rateChanges.size(), 1u);
                EXPECT_EQ (run.rateChanges[0].bytesPerSecond, SendRateSearch::firstRate);
                EXPECT_EQ (run.rateChanges[0].previousBytesPerSecond, 0);
                EXPECT_LE (run.ms, 1.25 * EmulatedCable::wireMs (run.wireBytesOnce, din));
                // Only the first full packet went broken: once the rate is found, every packet goes once.
                int broken = 0;
                for (const auto& [address, lost] : run.codeSendsLost)
                    broken += lost;
                EXPECT_EQ (broken, SendRateSearch::unansweredSendsToLower);
            }
}

// A cable slower than the first rate tried (2,000 bytes a second behind a
// 1,024-byte buffer): the first paced sends break too, and the rate is halved
// once more, then kept.
TEST (SlowLink, ARateThatStillDropsBytesIsLoweredAgain)
{
    for (const bool strict : { false, true })
    {
        SCOPED_TRACE (strict ? "strict" : "NOR");
        ::Setup setup;
        setup.strict = strict;
        setup.rate = 2000;
        setup.bufferBytes = 1024;
        const auto run = update (setup);
        EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
        ASSERT_EQ (run.rateChanges.size(), 2u);
        EXPECT_EQ (run.rateChanges[0].bytesPerSecond, SendRateSearch::firstRate);
        EXPECT_EQ (run.rateChanges[1].previousBytesPerSecond, SendRateSearch::firstRate);
        EXPECT_EQ (run.rateChanges[1].bytesPerSecond, SendRateSearch::firstRate / 2);
        // The first full packet: twice broken at full speed, twice at the first rate, then through.
        EXPECT_EQ (run.mostSendsOfAPacket(), 2 * SendRateSearch::unansweredSendsToLower + 1);
    }
}

// Losses on the way beside the dropping interface (before the rate is found,
// on the first paced send, later on): the update completes with the flash
// right, or fails, never "completed" over a wrong flash; a loss at a rate that
// has carried as long a packet does not lower the rate.
TEST (SlowLink, LossesBehindAnInterfaceThatDropsBytes)
{
    for (const int buffer : { 256, 1024, 4096 })
        for (const bool strict : { false, true })
            for (const char* losses : { "lose:code#2", "lose:code#3", "lose:code#4", "lose:code#5x2", "lose:code#3, lose:code#6" })
            {
                SCOPED_TRACE (juce::String (losses) + " behind " + juce::String (buffer) + " bytes" + (strict ? " (strict)" : ""));
                ::Setup setup;
                setup.faults = losses;
                setup.strict = strict;
                setup.bufferBytes = buffer;
                const auto run = update (setup);
                EXPECT_FALSE (run.completedWrong());
                EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
                ASSERT_FALSE (run.rateChanges.empty());
                EXPECT_EQ (run.rateChanges.front().bytesPerSecond, SendRateSearch::firstRate);
                for (const auto& change : run.rateChanges)
                    EXPECT_GE (change.bytesPerSecond, SendRateSearch::firstRate / 2) << "lowered twice for single losses";
            }
}

// On a fast link (no cable) and on a DIN cable without a buffer limit, lost
// packets cost their waits and resends, as always, and nothing more: the rate
// is never lowered, every packet goes whole at full speed. (The limit: the
// first full packet lost twice in a row, before any full packet got through,
// looks like a dropping interface, and the rest goes paced.)
TEST (SlowLink, LossesOnLinksThatCarryEverythingNeverLowerTheRate)
{
    for (const int rate : { 0, din })
        for (const bool strict : { false, true })
            for (const char* losses : { "", "lose:code#1", "lose:code#4x2", "lose:code#3", "lose:code#1, lose:code#5" })
            {
                SCOPED_TRACE (juce::String (losses) + (rate == 0 ? " without a cable" : " on a DIN cable") + (strict ? " (strict)" : ""));
                ::Setup setup;
                setup.faults = losses;
                setup.strict = strict;
                setup.rate = rate;
                const auto run = update (setup);
                EXPECT_TRUE (run.completedRight()) << run.boxes.joinIntoString ("; ");
                EXPECT_TRUE (run.rateChanges.empty());
                for (const auto& [address, sends] : run.codeSends)
                    EXPECT_EQ (sends, 1 + run.codeSendsLost.at (address)) << "packet at 0x" << std::hex << address;
            }
}

// A rate the user gives is kept: too fast for the interface, the update fails
// as it would without the search, every send at that rate; slow enough, every
// packet goes once.
TEST (SlowLink, AGivenRateIsKeptAndNothingIsSearched)
{
    struct Case { int maxRate; bool completes; };
    for (const auto& c : { Case { 20000, false }, Case { 3000, true } })
    {
        SCOPED_TRACE (juce::String ("--max-rate ") + juce::String (c.maxRate));
        ::Setup setup;
        setup.bufferBytes = 1024;
        setup.maxRate = c.maxRate;
        const auto run = update (setup);
        EXPECT_TRUE (run.rateChanges.empty());
        EXPECT_EQ (run.completedRight(), c.completes) << run.boxes.joinIntoString ("; ");
        if (c.completes)
            EXPECT_TRUE (run.everyPacketOnce());
        else
            EXPECT_EQ (run.mostSendsOfAPacket(), PanelServices::PollLimits().codePacketSends);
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
                ::Setup setup;
                setup.strict = strict;
                setup.rate = rate;
                setup.replyDelayMs = delayMs;
                const auto run = update (setup);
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
            ::Setup given;
            given.strict = strict;
            given.rate = rate;
            given.maxRate = rate;
            const auto known = update (given);
            EXPECT_TRUE (known.completedRight()) << known.boxes.joinIntoString ("; ");
            EXPECT_TRUE (known.everyPacketOnce());

            for (const char* losses : { "", "lose:code#2", "lose:code#3x2" })
            {
                SCOPED_TRACE (losses);
                ::Setup notGiven;
                notGiven.faults = losses;
                notGiven.strict = strict;
                notGiven.rate = rate;
                const auto unknown = update (notGiven);
                EXPECT_FALSE (unknown.completedWrong());
                EXPECT_EQ (unknown.boxes.size(), 1);
            }
        }
}
