#pragma once

#include "DeviceEmulator.h"
#include "EmulatedCable.h"
#include "SimulatedClock.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Sends the emulated device's answers when they are due, through a sink that
// knows the port: on a thread of its own in real time (like a MIDI driver's
// thread), or on a simulated clock. Each request and each answer crosses the
// emulated cable; the device answers a request `delayMs` after it has
// crossed. Answers leave in the order of their requests, as from a device
// that answers in turn: one delayed reply holds back the replies queued
// after it. A second copy of a reply (Response::copyAfterMs) comes that long
// after the reply, holding back nothing: a path that doubles messages.
class ReplyScheduler
{
public:
    struct Outgoing
    {
        juce::MidiMessage message;
        bool isReply = false;          // false for noise
        bool fromOtherInput = false;   // comes out of another port than the device's
        bool isCopy = false;           // a second copy of a reply
    };

    using Sink = std::function<void (const Outgoing&)>;

    // `simulated`: due answers run on that clock's polls instead of a thread.
    explicit ReplyScheduler (Sink sink, EmulatedCable cable = EmulatedCable(),
                             std::shared_ptr<SimulatedClock> simulated = {});
    ~ReplyScheduler();

    // Ends the deliveries: none runs once this returns (the destructor does
    // it too). An owner whose sink uses the owner's own members stops the
    // scheduler before it lets go of it.
    void stop();

    // Now, on the scheduler's clock (ms).
    double nowMs() const;

    // When a request (or a piece of one) of `requestBytes` handed to the cable
    // now reaches the device; `dropped`: bytes of it were dropped on the way.
    double requestArrives (int requestBytes, bool* dropped = nullptr);

    // Queues the response to a request that reached the device at `arrivedMs`.
    void schedule (const DeviceEmulator::Response& response, double arrivedMs, int delayMs);

    // True when nothing is queued or being sent: an answer given now would not
    // overtake an earlier one.
    bool isIdle();

    // The messages of a response in the order the device sends them.
    static std::vector<Outgoing> messagesOf (const DeviceEmulator::Response& response);

private:
    struct Due { double dueMs; Outgoing outgoing; };
    void loop();

    // Shared with the events queued on a simulated clock, which may outlive the scheduler.
    struct Shared
    {
        Sink sink;
        std::mutex lock;
        int pending = 0;
        bool alive = true;
    };

    std::shared_ptr<Shared> shared;
    std::shared_ptr<SimulatedClock> simulated;
    std::mutex lock;
    EmulatedCable cable;                 // guarded by lock
    std::condition_variable wakeUp;
    std::deque<Due> queue;
    bool quitting = false;
    bool sending = false;
    std::thread thread;
};
