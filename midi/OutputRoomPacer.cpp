#include "OutputRoomPacer.h"

#include <chrono>
#include <thread>

OutputRoomPacer::OutputRoomPacer (RoomReader reader, StopRequest stop, int budget)
    : readRoom (std::move (reader)),
      shouldStop (stop ? std::move (stop) : StopRequest ([] { return juce::Thread::currentThreadShouldExit(); })),
      budgetMs (budget)
{
}

void OutputRoomPacer::startMessage()
{
    messageDeadline = juce::Time::getMillisecondCounterHiRes() + budgetMs;
}

bool OutputRoomPacer::waitForRoom (int bytes)
{
    for (;;)
    {
        if (shouldStop())
            return false;

        const int room = readRoom();
        if (room < 0)
        {
            // Without the figure, pace at a rate USB MIDI devices keep up with.
            juce::Thread::sleep (1);
            return ! shouldStop();
        }
        if (room >= bytes || juce::Time::getMillisecondCounterHiRes() >= messageDeadline)
            return true;

        std::this_thread::sleep_for (std::chrono::microseconds (200));   // the buffer drains at the device's pace
    }
}
