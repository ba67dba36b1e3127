#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Paces the pieces of one long System Exclusive message to a port whose output
// buffer drops what does not fit: before each piece it waits until the buffer
// has room for it. One message waits at most `budgetMs` in all; after that the
// rest goes out at once (a piece lost then is a lost packet, which the update's
// retry handles). The wait gives up at once when the sending thread is asked to
// exit, so a worker that is being stopped never hangs in it.
class OutputRoomPacer
{
public:
    using RoomReader = std::function<int()>;    // free bytes; -1 when unknown
    using StopRequest = std::function<bool()>;  // true: stop sending

    // The stop request defaults to the calling JUCE thread's exit request.
    explicit OutputRoomPacer (RoomReader readRoom, StopRequest shouldStop = {}, int budgetMs = 1000);

    // Starts the budget of a new message.
    void startMessage();

    // Waits until `bytes` fit or the budget is spent: true to send the piece,
    // false when the sender has been asked to stop (send nothing more).
    bool waitForRoom (int bytes);

private:
    RoomReader readRoom;
    StopRequest shouldStop;
    int budgetMs;
    double messageDeadline = 0;
};
