/*
 * Carries requests from the one output port to the emulated device and its answers back to the
 * callback of the open input port. A send passes through bytesSent, which joins pieces, then
 * requestReceived, which runs the device and leaves the response to the scheduler or, in
 * synchronous mode, calls deliver directly. `lock` guards the open port and the exchange records,
 * while `deliveryLock` is held for the whole of a delivery and is taken first when both are
 * needed. An output port keeps a plain reference to the system and must not outlive it; an input
 * port may.
 */
#include "EmulatorMidiSystem.h"

class EmulatorMidiSystem::InputPort : public MidiInputPort
{
public:
    InputPort (EmulatorMidiSystem* o, MidiInputPort::Callback& c) : owner (o), callback (c) {}
    ~InputPort() override
    {
        // The owner is null once the system is gone, and for the "other input" port, which was
        // never registered as the open one.
        if (owner != nullptr)
            owner->portClosing (this);
    }

    void start() override { started = true; }
    void stop() override
    {
        // Like JUCE: once stop() returns, no callback is running or will follow.
        if (owner == nullptr)
        {
            started = false;
            return;
        }
        // deliver() holds this mutex during the callback, so getting it means that no callback is
        // running, and a later delivery finds `started` false. Calling stop() from inside the
        // callback would wait for itself.
        const std::lock_guard<std::mutex> guard (owner->deliveryLock);
        started = false;
    }

    EmulatorMidiSystem* owner;
    MidiInputPort::Callback& callback;
    // Atomic because start() sets it without a lock while a delivery may be reading it on another
    // thread.
    std::atomic<bool> started { false };
};

class EmulatorMidiSystem::OutputPort : public MidiOutputPort
{
public:
    explicit OutputPort (EmulatorMidiSystem& o) : owner (o) {}
    void sendMessageNow (const juce::MidiMessage& message) override { owner.bytesSent (message); }

private:
    EmulatorMidiSystem& owner;
};

EmulatorMidiSystem::EmulatorMidiSystem (std::shared_ptr<DeviceEmulator> d, Options o)
    : device (std::move (d)), options (std::move (o)),
      scheduler (std::make_unique<ReplyScheduler> ([this] (const ReplyScheduler::Outgoing& m) { deliver (m); },
                                                   EmulatedCable (options.linkBytesPerSecond, options.linkBufferBytes),
                                                   options.clock)),
      assembler ([this] (const juce::MidiMessage& request)
      {
          // A joined request arrives with its last piece but counts as sent when its first piece
          // was. One dropped piece makes the whole request incomplete.
          requestReceived (request, lastPieceArrivedMs, requestStartedMs, ! piecesDropped);
          requestStartedMs = -1;
          piecesDropped = false;
      })
{
}

EmulatorMidiSystem::~EmulatorMidiSystem()
{
    // No delivery runs from here on. Stopped before the pointer is let go: a
    // delivery still running reads it (deliver), and reset() clears it first.
    scheduler->stop();
    // The scheduler's callback uses the ports and locks of this object, so it goes first, while
    // they all still exist.
    scheduler.reset();
    const std::lock_guard<std::mutex> guard (lock);
    if (openPort != nullptr)
        openPort->owner = nullptr;
}

juce::Array<juce::MidiDeviceInfo> EmulatorMidiSystem::getInputDevices()
{
    // Identifiers are named from the device's side: its "emulator-out" is the program's input.
    return { juce::MidiDeviceInfo (options.deviceName, inputIdentifier) };
}

juce::Array<juce::MidiDeviceInfo> EmulatorMidiSystem::getOutputDevices()
{
    return { juce::MidiDeviceInfo (options.deviceName, outputIdentifier) };
}

std::unique_ptr<MidiInputPort> EmulatorMidiSystem::openInput (const juce::String& identifier,
                                                              MidiInputPort::Callback& callback)
{
    if (identifier != inputIdentifier)
        return {};

    auto port = std::make_unique<InputPort> (this, callback);
    const std::lock_guard<std::mutex> guard (lock);
    // Opening again moves the replies to the newest port; an earlier one stays valid but receives
    // nothing more.
    openPort = port.get();
    // Replacing this port destroys the previous one while `lock` is held. Its null owner keeps its
    // destructor out of portClosing(), which would take the same lock again.
    otherPort = std::make_unique<InputPort> (nullptr, callback);
    otherPort->started = true;
    return port;
}

std::unique_ptr<MidiOutputPort> EmulatorMidiSystem::openOutput (const juce::String& identifier)
{
    if (identifier != outputIdentifier)
        return {};
    return std::make_unique<OutputPort> (*this);
}

std::vector<EmulatorMidiSystem::Exchange> EmulatorMidiSystem::getExchanges() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return exchanges;
}

// What the output is handed: a whole message, or a piece of a System Exclusive
// one (from a paced output), each crossing the cable as it comes.
void EmulatorMidiSystem::bytesSent (const juce::MidiMessage& message)
{
    bool dropped = false;
    const double now = scheduler->nowMs();
    const double arrived = scheduler->requestArrives (message.getRawDataSize(), &dropped);
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    // 0xF0 and 0xF7 are the first and last bytes of a complete System Exclusive message. Such a
    // message skips the assembler, unless pieces of an earlier one are still being gathered.
    const bool whole = size > 0 && data[0] == 0xF0 && data[size - 1] == 0xF7;
    if (whole && requestStartedMs < 0)
        return requestReceived (message, arrived, now, ! dropped);

    if (requestStartedMs < 0)
        requestStartedMs = now;
    lastPieceArrivedMs = arrived;
    // Set before feed(), because the assembler's callback reads these fields when a request is
    // complete.
    piecesDropped = piecesDropped || dropped;
    assembler.feed (data, size);
}

void EmulatorMidiSystem::requestReceived (const juce::MidiMessage& message, double arrived, double now, bool whole)
{
    const double handlingStarted = juce::Time::getMillisecondCounterHiRes();
    const auto response = device->handle (message, whole, arrived);
    const double handlingMs = juce::Time::getMillisecondCounterHiRes() - handlingStarted;
    // The two delays add up: 20 ms from the options and 1500 ms from the response give 1520 ms.
    const int delayMs = options.replyDelayMs + response.delayMs;
    {
        const std::lock_guard<std::mutex> guard (lock);
        lastSentMs = now;
        // The handling time is measured on the real clock even when arrivals are on simulated
        // time: arrival at 100 ms and 0.3 ms of work give 100.3.
        lastHandledMs = arrived + handlingMs;
    }

    // Answered inside the send only when no earlier answer is still on its way.
    if (options.deliverSynchronously && delayMs == 0 && response.copyAfterMs < 0 && options.linkBytesPerSecond == 0
        && scheduler->isIdle())
    {
        for (const auto& outgoing : ReplyScheduler::messagesOf (response))
            deliver (outgoing);
        return;
    }
    scheduler->schedule (response, arrived, delayMs);
}

void EmulatorMidiSystem::deliver (const ReplyScheduler::Outgoing& outgoing)
{
    const std::lock_guard<std::mutex> deliveryGuard (deliveryLock);
    InputPort* port = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // `lock` is released before the callback runs, so a callback that asks for getExchanges()
        // does not block on it.
        port = outgoing.fromOtherInput ? otherPort.get() : openPort;
        // Copies, messages from the other input and anything that is no reply are left out of the
        // timings. A reply is recorded even if no port is there to take it.
        if (outgoing.isReply && ! outgoing.fromOtherInput && ! outgoing.isCopy)
            exchanges.push_back ({ lastSentMs, lastHandledMs, scheduler->nowMs(), outgoing.message.getRawDataSize() });
    }
    if (port != nullptr && port->started)
        port->callback.handleIncomingMidiMessage (port, outgoing.message);
}

void EmulatorMidiSystem::portClosing (InputPort* port)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A port that was replaced by a later openInput() must not unregister its successor.
    if (openPort == port)
        openPort = nullptr;
}
