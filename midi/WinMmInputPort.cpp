/*
 * Receives MIDI from one WinMM device and hands complete messages to the receiver on a thread of
 * its own. The driver's callback only queues a note and sets an event; the thread takes the queue,
 * unpacks short messages, joins long buffers into System Exclusive messages and gives the buffers
 * back. A mutex guards the queue, and the `delivering` flag gates both the receiver and the return
 * of buffers. A port is opened first, then started; stopping takes every buffer back, so that it
 * can be started again or closed.
 */
#include "WinMmInputPort.h"

#if JUCE_WINDOWS

#include <atomic>

// Header and bytes share one heap block, because the driver holds their addresses while the buffer
// is queued: it must not move or be freed in that time.
struct WinMmInputPort::Buffer
{
    MIDIHDR header {};
    char bytes[bufferBytes];
};

namespace
{
// A SysEx longer than this is no reply of the device's: dropped.
constexpr size_t maxJoinedBytes = 65536;

bool isDone (const MIDIHDR& header)
{
    // The driver sets the flag on its own account, so the volatile read fetches it anew on each
    // pass of a waiting loop. The fence keeps later reads of the buffer from being moved ahead of
    // it.
    const auto flags = static_cast<const volatile DWORD&> (header.dwFlags);
    std::atomic_thread_fence (std::memory_order_acquire);
    return (flags & MHDR_DONE) != 0;
}
} // namespace

std::unique_ptr<WinMmInputPort> WinMmInputPort::open (const WinMmApi& api, UINT deviceId, Callback& receiver, WinMmLog log)
{
    // The port exists before the device is opened, because its address is what the driver passes
    // back to the callback.
    std::unique_ptr<WinMmInputPort> port (new WinMmInputPort (api, receiver, log));
    if (port->wake == nullptr)
        return {};
    const auto result = api.inOpen (&port->handle, deviceId, (DWORD_PTR) &WinMmInputPort::driverCallback,
                                    (DWORD_PTR) port.get(), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR)
    {
        // Keeps the destructor, which runs on the return below, from closing a device that was
        // never opened.
        port->handle = nullptr;
        if (log)
            log ("MIDI input " + juce::String ((int) deviceId) + " cannot be opened: " + WinMmApi::describe (result));
        return {};
    }
    return port;
}

// The event resets itself and starts unset. Several sets before a wait merge into one wake, which
// is why handleNoted() takes the whole queue each time.
WinMmInputPort::WinMmInputPort (const WinMmApi& a, Callback& r, WinMmLog l)
    : juce::Thread ("WinMM input"), api (a), receiver (r), log (std::move (l)),
      wake (CreateEventW (nullptr, FALSE, FALSE, nullptr))
{
    for (int i = 0; i < bufferCount; ++i)
        buffers.push_back (std::make_unique<Buffer>());
}

WinMmInputPort::~WinMmInputPort()
{
    // The buffers must be back first: WinMM refuses to close an input that still has some queued.
    stop();
    if (handle != nullptr)
    {
        closing = true;   // the MIM_CLOSE that follows is our own
        const auto result = api.inClose (handle);
        if (result != MMSYSERR_NOERROR)
        {
            problem ("MIDI input: the device did not close (" + WinMmApi::describe (result)
                     + "); its buffers stay allocated");
            for (auto& buffer : buffers)
                (void) buffer.release();   // the driver may write to them yet: never freed
        }
    }
    // Closed after the device, since noted() sets this event for what the driver reports.
    if (wake != nullptr)
        CloseHandle (wake);
}

void WinMmInputPort::start()
{
    if (running || handle == nullptr)
        return;
    pending.clear();
    for (auto& buffer : buffers)
    {
        auto& header = buffer->header;
        // Clears the flags and byte count left from an earlier run before the header is prepared
        // again.
        header = {};
        header.lpData = buffer->bytes;
        header.dwBufferLength = (DWORD) bufferBytes;
        auto result = api.inPrepareHeader (handle, &header, sizeof (header));
        if (result == MMSYSERR_NOERROR)
            result = api.inAddBuffer (handle, &header, sizeof (header));
        if (result != MMSYSERR_NOERROR)
            problem ("MIDI input: a buffer could not be given to the driver: " + WinMmApi::describe (result));
    }
    // Both flags are set before the thread and the device start; otherwise the first messages
    // would be dropped and their buffers not given back. If the device then fails to start,
    // `running` stays true, so stop() still collects the buffers.
    running = true;
    delivering = true;
    startThread();
    const auto result = api.inStart (handle);
    if (result != MMSYSERR_NOERROR)
        problem ("MIDI input: it did not start: " + WinMmApi::describe (result));
}

void WinMmInputPort::stop()
{
    if (! running)
        return;
    // Cleared before the reset, so that the thread does not queue again the buffers which the
    // reset returns.
    delivering = false;
    api.inStop (handle);
    api.inReset (handle);   // every buffer back, marked done

    signalThreadShouldExit();
    // Wakes the thread at once instead of after its 100 ms timeout.
    SetEvent (wake);
    stopThread (10000);   // the thread only ever waits for the event
    running = false;

    for (auto& buffer : buffers)
    {
        auto& header = buffer->header;
        // A buffer whose preparation failed in start() has nothing to undo.
        if ((header.dwFlags & MHDR_PREPARED) == 0)
            continue;
        // A driver hands its buffers back within the reset; a little grace for one that is late.
        for (int sleeps = 0; ! isDone (header) && (header.dwFlags & MHDR_INQUEUE) != 0 && sleeps < 200; ++sleeps)
            juce::Thread::sleep (1);
        const auto result = api.inUnprepareHeader (handle, &header, sizeof (header));
        // A buffer the driver still holds is given up without being freed, as the driver may yet
        // write to it, and a new one takes its place so that the next start() has a full set.
        if (result != MMSYSERR_NOERROR && ! WinMmApi::meansDeviceGone (result))
        {
            problem ("MIDI input: the driver did not give a buffer back (" + WinMmApi::describe (result) + "); it is kept");
            (void) buffer.release();
            buffer = std::make_unique<Buffer>();
        }
    }
    // Notes left over point to this run's headers; the next start() would otherwise process them
    // as new input.
    const std::lock_guard<std::mutex> guard (lock);
    noteQueue.clear();
}

void CALLBACK WinMmInputPort::driverCallback (HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    reinterpret_cast<WinMmInputPort*> (instance)->noted (message, param1);
}

// The driver's thread: note and wake ours, nothing more.
void WinMmInputPort::noted (UINT message, DWORD_PTR param1)
{
    if (message == MIM_OPEN)
        return;
    // Any other MIM_CLOSE comes from the device going away and is queued to be reported.
    if (message == MIM_CLOSE && closing)
        return;
    {
        const std::lock_guard<std::mutex> guard (lock);
        noteQueue.push_back ({ message, param1 });
    }
    SetEvent (wake);
}

void WinMmInputPort::run()
{
    while (! threadShouldExit())
    {
        // The timeout only bounds how long an exit request can go unseen; a pass with an empty
        // queue does nothing.
        WaitForSingleObject (wake, 100);
        handleNoted();
    }
}

void WinMmInputPort::handleNoted()
{
    // Swapped out under the lock and handled without it, so that a slow receiver does not hold up
    // the driver's callback.
    std::vector<Noted> taken;
    {
        const std::lock_guard<std::mutex> guard (lock);
        taken.swap (noteQueue);
    }

    for (const auto& note : taken)
    {
        if (threadShouldExit())
            return;   // stopping: stop() takes every buffer back itself
        switch (note.message)
        {
            case MIM_DATA:
            case MIM_MOREDATA:
            {
                // The first byte is the lowest: 0x007F3C90 unpacks to 90 3C 7F, a note-on for note
                // 60 at velocity 127.
                const juce::uint8 bytes[] = { (juce::uint8) (note.param & 0xff), (juce::uint8) ((note.param >> 8) & 0xff),
                                              (juce::uint8) ((note.param >> 16) & 0xff) };
                // The length comes from the status byte, so a program change (C0) passes on two
                // bytes and the unused third is left out. System Exclusive arrives through the
                // long buffers instead.
                if (bytes[0] >= 0x80 && bytes[0] != 0xf0 && bytes[0] != 0xf7)
                    deliver (bytes, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));
                break;
            }
            case MIM_LONGDATA:
            case MIM_LONGERROR:
            {
                auto* header = reinterpret_cast<MIDIHDR*> (note.param);
                if (note.message == MIM_LONGERROR)
                {
                    const int count = ++errors;
                    problem ("MIDI input: the driver reported a broken System Exclusive message (MIM_LONGERROR, "
                             + juce::String (count) + " errors so far); it is dropped");
                    // Parts joined so far can no longer be completed.
                    pending.clear();
                }
                else if (header->dwBytesRecorded > 0)
                {
                    join (reinterpret_cast<const juce::uint8*> (header->lpData), (int) header->dwBytesRecorded);
                }
                // Handed back from this thread, never from the driver's callback.
                if (delivering)
                {
                    // The header is still prepared, so adding it again is enough.
                    const auto result = api.inAddBuffer (handle, header, sizeof (*header));
                    if (result != MMSYSERR_NOERROR)
                        problem ("MIDI input: a buffer could not be given back to the driver: " + WinMmApi::describe (result));
                }
                break;
            }
            case MIM_ERROR:
            {
                const int count = ++errors;
                problem ("MIDI input: the driver reported an invalid message (MIM_ERROR, " + juce::String (count)
                         + " errors so far)");
                break;
            }
            case MIM_CLOSE:
                // The exchange returns the old value, so a repeated MIM_CLOSE is reported once.
                if (! gone.exchange (true))
                    problem ("MIDI input: the device went away (MIM_CLOSE); nothing more is received");
                break;
            default:
                break;
        }
    }
}

// Joins the bytes of the buffers into whole System Exclusive messages.
void WinMmInputPort::join (const juce::uint8* data, int size)
{
    // `pending` lives on between calls, so a message may span buffers: F0 01 02 in one and 03 F7
    // in the next are delivered as one message of five bytes.
    for (int i = 0; i < size; ++i)
    {
        const auto byte = data[i];
        if (byte >= 0xf8)
            continue;   // a real-time byte may come anywhere; not ours
        if (byte == 0xf0)
        {
            // A new start also discards an unfinished message before it.
            pending.assign (1, byte);
            continue;
        }
        if (pending.empty())
            continue;   // not within a SysEx
        if (byte >= 0x80 && byte != 0xf7)
        {
            pending.clear();   // a SysEx cut off by another message
            continue;
        }
        pending.push_back (byte);
        if (byte == 0xf7)
        {
            deliver (pending.data(), (int) pending.size());
            pending.clear();
        }
        else if (pending.size() > maxJoinedBytes)
        {
            // With `pending` empty, the rest of the overlong message is skipped until the next F0.
            pending.clear();
        }
    }
}

void WinMmInputPort::deliver (const juce::uint8* data, int size)
{
    // Checked for each message, so that the rest of a batch stays undelivered once stop() has
    // cleared the flag. MidiMessage copies the bytes, which lets join() clear its buffer right
    // afterwards.
    if (delivering)
        receiver.handleIncomingMidiMessage (this, juce::MidiMessage (data, size));
}

// Reached both from the thread that calls start() or stop() and from the input thread, so the log
// must accept calls from either.
void WinMmInputPort::problem (const juce::String& text)
{
    if (log)
        log (text);
}

#endif
