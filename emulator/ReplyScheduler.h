#pragma once

#include "DeviceEmulator.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Sends the emulated device's answers after their delay, on a thread of its own
// (like a MIDI driver's thread), through a sink that knows the port. Answers
// leave in the order of their requests, as from a device that answers in turn:
// one delayed reply holds back the replies queued after it.
class ReplyScheduler
{
public:
    struct Outgoing
    {
        juce::MidiMessage message;
        bool isReply = false;          // false for noise
        bool fromOtherInput = false;   // comes out of another port than the device's
    };

    using Sink = std::function<void (const Outgoing&)>;

    explicit ReplyScheduler (Sink sink);
    ~ReplyScheduler();

    // Queues the response to one request, due `delayMs` after now.
    void schedule (const DeviceEmulator::Response& response, int delayMs);

    // True when nothing is queued or being sent: an answer given now would not
    // overtake an earlier one.
    bool isIdle();

    // The messages of a response in the order the device sends them.
    static std::vector<Outgoing> messagesOf (const DeviceEmulator::Response& response);

private:
    struct Due { double dueMs; Outgoing outgoing; };
    void loop();

    Sink sink;
    std::mutex lock;
    std::condition_variable wakeUp;
    std::deque<Due> queue;
    bool quitting = false;
    bool sending = false;
    std::thread thread;
};
