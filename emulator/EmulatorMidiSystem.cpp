#include "EmulatorMidiSystem.h"

class EmulatorMidiSystem::InputPort : public MidiInputPort
{
public:
    InputPort (EmulatorMidiSystem* o, MidiInputPort::Callback& c) : owner (o), callback (c) {}
    ~InputPort() override
    {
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
        const std::lock_guard<std::mutex> guard (owner->deliveryLock);
        started = false;
    }

    EmulatorMidiSystem* owner;
    MidiInputPort::Callback& callback;
    std::atomic<bool> started { false };
};

class EmulatorMidiSystem::OutputPort : public MidiOutputPort
{
public:
    explicit OutputPort (EmulatorMidiSystem& o) : owner (o) {}
    void sendMessageNow (const juce::MidiMessage& message) override { owner.requestReceived (message); }

private:
    EmulatorMidiSystem& owner;
};

EmulatorMidiSystem::EmulatorMidiSystem (std::shared_ptr<DeviceEmulator> d, Options o)
    : device (std::move (d)), options (std::move (o))
{
    deliveryThread = std::thread ([this] { deliveryLoop(); });
}

EmulatorMidiSystem::~EmulatorMidiSystem()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
        if (openPort != nullptr)
            openPort->owner = nullptr;
    }
    wakeUp.notify_all();
    deliveryThread.join();
}

juce::Array<juce::MidiDeviceInfo> EmulatorMidiSystem::getInputDevices()
{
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
    openPort = port.get();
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

void EmulatorMidiSystem::requestReceived (const juce::MidiMessage& message)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const auto response = device->handle (message);

    std::vector<Delivery> deliveries;
    const double due = now + options.replyDelayMs + response.delayMs;
    for (const auto& noise : response.noise)
        deliveries.push_back ({ due, noise, false, false });
    for (const auto& reply : response.replies)
        deliveries.push_back ({ due, reply, response.fromOtherInput, true });

    {
        const std::lock_guard<std::mutex> guard (lock);
        lastSentMs = now;
    }

    if (options.deliverSynchronously && options.replyDelayMs + response.delayMs == 0)
    {
        for (const auto& delivery : deliveries)
            deliver (delivery);
        return;
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        queue.insert (queue.end(), deliveries.begin(), deliveries.end());
    }
    wakeUp.notify_all();
}

void EmulatorMidiSystem::deliver (const Delivery& delivery)
{
    const std::lock_guard<std::mutex> deliveryGuard (deliveryLock);
    InputPort* port = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);
        port = delivery.fromOtherInput ? otherPort.get() : openPort;
        if (delivery.isReply && ! delivery.fromOtherInput)
            exchanges.push_back ({ lastSentMs, juce::Time::getMillisecondCounterHiRes() });
    }
    if (port != nullptr && port->started)
        port->callback.handleIncomingMidiMessage (port, delivery.message);
}

void EmulatorMidiSystem::deliveryLoop()
{
    std::unique_lock<std::mutex> guard (lock);
    while (! quitting)
    {
        if (queue.empty())
        {
            wakeUp.wait (guard);
            continue;
        }

        const double wait = queue.front().dueMs - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
        {
            wakeUp.wait_for (guard, std::chrono::microseconds ((long long) (wait * 1000.0)));
            continue;
        }

        const auto delivery = queue.front();
        queue.pop_front();
        guard.unlock();
        deliver (delivery);
        guard.lock();
    }
}

void EmulatorMidiSystem::portClosing (InputPort* port)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (openPort == port)
        openPort = nullptr;
}
