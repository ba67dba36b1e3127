// The command line's watcher follows the waits the update runs, as the worker
// tells them: its countdown ends when the update gives up, at any length of a
// poll, and the time left is measured without the time lost on lost replies.
#include "cli/UpdateWatcher.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/SimulatedClock.h"
#include "panel/MainComponent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The simulated clock as a busy machine sees it: each poll lasts `msPerPoll`.
// At most 250 polls at a time, so that a wait is told as it goes.
struct BusyClock : PollClock
{
    BusyClock (std::shared_ptr<SimulatedClock> c, double ms) : inner (std::move (c)), msPerPoll (ms) {}
    double nowMs() override { return inner->nowMs() * msPerPoll; }
    int poll (juce::Thread& worker, const std::function<bool()>& done, int maxPolls) override
    {
        return inner->poll (worker, done, std::min (maxPolls, 250));
    }
    std::shared_ptr<SimulatedClock> inner;
    double msPerPoll;
};

// What the watcher says of the wait whenever the worker tells its polls, and
// when the update ended. Listens after the watcher.
struct Sampler : UpdateListener
{
    Sampler (UpdateWatcher& w, PollClock& c) : watcher (w), clock (c) {}
    void waitPolled (int) override
    {
        if (const auto wait = watcher.currentWait(); wait.waiting)
            samples.push_back ({ clock.nowMs(), wait });
    }
    void updateEnded (End, Failure, const juce::String&) override { endMs = clock.nowMs(); }

    struct Sample
    {
        double atMs;
        UpdateWatcher::Wait wait;
    };
    UpdateWatcher& watcher;
    PollClock& clock;
    std::vector<Sample> samples;
    double endMs = -1;
};

// A clock that stands where the test puts it.
struct ManualClock : PollClock
{
    double nowMs() override { return now; }
    int poll (juce::Thread&, const std::function<bool()>&, int maxPolls) override { return maxPolls; }
    double now = 0;
};
} // namespace

// A wait the update gives up on: every countdown the watcher gives, from the
// first send of the request on, ends when the update ends, whether a poll
// lasts 1 ms or 1.4 ms (a busy machine, where a 90,000-poll wait lasts
// 126 s). The marker's waits included.
TEST (UpdateWatcher, TheCountdownEndsWhenTheUpdateGivesUp)
{
    struct Case
    {
        const char* faults;
        int sends;     // of the request given up on
        bool marker;   // the marker's
    };
    const Case cases[] = {
        { "drop:erase#2", 1, false },                    // one send, the request's own limit
        { "lose:code#3x7", 7, false },                   // every send of a packet
        { "lose:code#3, drop:identity#2x3", 3, true },   // every send of the marker after a resend
    };
    for (const auto& c : cases)
        for (const double msPerPoll : { 1.0, 1.4 })
        {
            SCOPED_TRACE (juce::String (c.faults) + ", polls of " + juce::String (msPerPoll) + " ms");
            DeviceEmulator::Options options;
            juce::String error;
            ASSERT_TRUE (FaultScript::parse (c.faults, options.faults, error)) << error;
            auto device = std::make_shared<DeviceEmulator> (options);
            auto simulated = std::make_shared<SimulatedClock>();
            auto clock = std::make_shared<BusyClock> (simulated, msPerPoll);
            EmulatorMidiSystem::Options midiOptions;
            midiOptions.clock = simulated;
            auto alerts = std::make_shared<test::RecordingAlerts>();
            auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions),
                                                juce::File(), alerts);
            test::smallImages().useIn (services);
            services.clock = clock;
            services.neverShown = true;
            auto watcher = std::make_shared<UpdateWatcher> (0, clock);
            auto sampler = std::make_shared<Sampler> (*watcher, *clock);
            services.updateListeners.push_back (watcher);
            services.updateListeners.push_back (sampler);
            {
                MainComponent panel (services);
                ASSERT_EQ (panel.execute(), MainComponent::Start::started);
                ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); },
                                                        test::wholeUpdateMs));
            }
            ASSERT_GT (sampler->endMs, 0);
            EXPECT_FALSE (alerts->messages().isEmpty());

            // The samples of the last request's waits: from the last one that
            // was not waiting on, back to where the silence started.
            const double silentSince = watcher->currentWait().sinceMs;
            int counted = 0;
            bool sawMarker = false;
            for (const auto& s : sampler->samples)
                if (s.wait.sinceMs == silentSince)
                {
                    ++counted;
                    sawMarker = sawMarker || s.wait.marker;
                    // Told every hundred polls: the countdown is within one
                    // tell of the end, however long the wait lasted.
                    EXPECT_NEAR (s.wait.givesUpMs, sampler->endMs, 2 * UpdateListener::pollsPerTell * msPerPoll)
                        << "at " << s.atMs << " ms, the update ended at " << sampler->endMs << " ms";
                }
            // Several tells in each send's wait.
            EXPECT_GE (counted, c.sends * 3) << "the wait was told as it went";
            EXPECT_EQ (sawMarker, c.marker);
        }
}

// The time left is measured on the time the sends took: the waits on a lost
// reply and the marker's are left out, and the wait going on counts from its
// start, so that a long silence neither slows the rate nor stretches the time
// left.
TEST (UpdateWatcher, TheTimeLeftLeavesOutLostWaits)
{
    auto clock = std::make_shared<ManualClock>();
    UpdateWatcher watcher (0, clock);
    using Request = UpdateListener::Request;
    const int total = 10 * 4096;   // a tenth a packet
    const auto packet = [&] (int sendNumber, double replyMs, bool replied)
    {
        watcher.waitStarted ({ Request::code, false, sendNumber, 4000, (7 - sendNumber) * 4000 });
        clock->now += replyMs;
        if (replied)
            watcher.replyReceived (0, replyMs);
        else
            watcher.replyMissing (replyMs);
    };

    packet (1, 100, true);
    watcher.progressed (4096, total);
    const double firstActive = watcher.activeMs (clock->now);
    EXPECT_EQ (firstActive, 100);

    // Lost once, answered on the resend, settled by the marker.
    packet (2, 0, true);   // nothing lost yet: the next packet's first send
    packet (1, 4000, false);
    EXPECT_EQ (watcher.activeMs (clock->now), firstActive) << "the lost wait is left out";
    packet (2, 100, true);
    watcher.waitStarted ({ Request::identity, true, 1, 30000, 60000 });
    clock->now += 15000;
    EXPECT_EQ (watcher.activeMs (clock->now), firstActive + 100) << "a wait going on counts from its start";
    watcher.replyReceived (0, 15000);
    watcher.progressed (8192, total);
    EXPECT_EQ (watcher.activeMs (clock->now), firstActive + 100);

    const auto tenths = watcher.takeTenths();
    ASSERT_EQ (tenths.size(), 2u);
    EXPECT_EQ (tenths[1].ms - tenths[0].ms, 100) << "a packet's worth of sending between the two";
}
