#include "midi/OutputRoomPacer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

// The buffer's free space as the kernel reports it, piece after piece. The
// budget is long so that what must not wait for it stays far below it even
// when a busy machine keeps the thread from running for a while.
TEST (OutputRoomPacer, WaitsForRoomWithinOneBudgetPerMessage)
{
    constexpr double budgetMs = 2000;
    struct Case { const char* what; int room; double minMs, maxMs; };
    const Case cases[] = {
        { "room for the piece",         256, 0,               budgetMs / 2 },
        { "room unknown: 1 ms pace",    -1,  0.9,             budgetMs / 2 },
        { "a device that stops reading", 10, budgetMs - 10,   2 * budgetMs },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OutputRoomPacer pacer ([&] { return c.room; }, [] { return false; }, (int) budgetMs);
        pacer.startMessage();
        const double start = now();
        EXPECT_TRUE (pacer.waitForRoom (256));
        EXPECT_GE (now() - start, c.minMs);
        EXPECT_LT (now() - start, c.maxMs);
    }
}

TEST (OutputRoomPacer, OneMessageNeverWaitsLongerThanItsBudgetInAll)
{
    OutputRoomPacer pacer ([] { return 0; }, [] { return false; }, 200);
    pacer.startMessage();
    const double start = now();
    for (int piece = 0; piece < 19; ++piece)   // a 4,700-byte packet in 256-byte pieces
        EXPECT_TRUE (pacer.waitForRoom (256));
    // 200 ms in all; 200 ms per piece would be 3.8 s. The margin is for a busy machine.
    EXPECT_LT (now() - start, 3000.0) << "not 200 ms per piece";

    pacer.startMessage();   // the next message has a budget of its own
    const double next = now();
    EXPECT_TRUE (pacer.waitForRoom (256));
    EXPECT_GE (now() - next, 190.0);
}

// A worker being stopped while the device does not read: the wait ends at the
// exit request, and the port sends nothing more.
TEST (OutputRoomPacer, GivesUpAtOnceWhenTheSendingThreadIsAskedToExit)
{
    struct Sender : juce::Thread
    {
        Sender() : Thread ("sender") {}
        void run() override
        {
            OutputRoomPacer pacer ([] { return 0; }, {}, 60000);   // the default: this thread's exit request
            pacer.startMessage();
            waitingSince = now();
            result = pacer.waitForRoom (256) ? 1 : 0;
            endedAt = now();
        }
        std::atomic<int> result { -1 };
        std::atomic<double> waitingSince { 0 }, endedAt { 0 };
    } sender;

    sender.startThread();
    while (sender.waitingSince == 0)
        juce::Thread::sleep (1);
    juce::Thread::sleep (50);
    const double asked = now();
    ASSERT_TRUE (sender.stopThread (2000));
    EXPECT_EQ (sender.result, 0) << "the piece is not sent";
    EXPECT_LT (sender.endedAt - asked, 10000.0) << "at the exit request, not after the 60 s budget";

    // On a thread that is not asked to exit the same pacer sends.
    OutputRoomPacer pacer ([] { return 256; });
    pacer.startMessage();
    EXPECT_TRUE (pacer.waitForRoom (256));
}
