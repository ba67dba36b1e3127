#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

// JUCE 7.0.5's MessageManagerLock let the message thread signal a lock after
// the thread that gained it had left it and destroyed it (cmake/patches/). The
// update takes such a lock after every Code packet; here threads take one
// again and again, each on its stack, as fast as the message thread grants
// them, which is where the thread-checked build saw the fault. Each lock must
// be gained, held alone, and never outlived by the message thread's use of it.
namespace
{
constexpr int rounds = 5000;
}

TEST (MessageThreadLock, TakenAgainAndAgainFromWorkerThreads)
{
    struct Worker : juce::Thread
    {
        explicit Worker (std::atomic<int>& held) : Thread ("lock taker"), holders (held) {}
        void run() override
        {
            for (int i = 0; i < rounds && ! threadShouldExit(); ++i)
            {
                const juce::MessageManagerLock lock (this);
                if (! lock.lockWasGained())
                    return;
                if (holders.fetch_add (1) != 0)
                    overlaps++;
                gained++;
                holders.fetch_sub (1);
            }
        }
        std::atomic<int>& holders;
        std::atomic<int> gained { 0 }, overlaps { 0 };
    };

    std::atomic<int> holders { 0 };
    Worker first (holders), second (holders);
    first.startThread();
    second.startThread();
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! first.isThreadRunning() && ! second.isThreadRunning(); },
                                            4 * test::promptlyMs));
    first.stopThread (test::stopTimeoutMs);
    second.stopThread (test::stopTimeoutMs);
    EXPECT_EQ (first.gained + second.gained, 2 * rounds);
    EXPECT_EQ (first.overlaps + second.overlaps, 0) << "the lock is held by one thread at a time";
}
