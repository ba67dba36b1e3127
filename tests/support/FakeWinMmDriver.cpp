/*
 * Stands in for the Windows MIDI functions: a table of static functions forwards to the one live
 * driver object, which has one output and one input. Output buffers stay in a pending map from
 * outLongMsg until finishPiece completes them, at once, on a simulated clock or on the driver's
 * own thread. Input bytes go the other way: deliver posts a job to that thread, which fills the
 * buffers queued by inAddBuffer and calls the client back. `lock` guards the state of both ports
 * and `jobLock` the job list; client callbacks run with neither held, so they may call the API
 * again.
 */
#include "FakeWinMmDriver.h"

#if JUCE_WINDOWS

#include <algorithm>
#include <cstring>

namespace
{
// The static API functions have no object to work on, so they find the driver here; hence one
// driver at a time.
FakeWinMmDriver* currentDriver = nullptr;
// Set while callInput runs the client's callback. It is per thread, so a buffer added meanwhile by
// another thread isn't counted as added in the callback.
thread_local bool inInputCallback = false;

// Opaque tokens for the client to hold; the API functions ignore the handle they are passed.
const auto outputHandle = reinterpret_cast<HMIDIOUT> (static_cast<UINT_PTR> (0x0717));
const auto inputHandle = reinterpret_cast<HMIDIIN> (static_cast<UINT_PTR> (0x0718));

double realNowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Changes the flags in one store, so a thread polling the header sees no state between "in queue"
// and "done". A bit in both `set` and `clear` ends up cleared.
void setFlags (MIDIHDR& header, DWORD set, DWORD clear)
{
    auto& flags = static_cast<volatile DWORD&> (header.dwFlags);
    // Makes the buffer's bytes and recorded length visible before the flag that announces them.
    std::atomic_thread_fence (std::memory_order_release);
    flags = (flags | set) & ~clear;
}

template <typename Caps>
void fillCaps (Caps* caps, const juce::String& name)
{
    *caps = {};
    const auto wide = name.toWideCharPointer();
    // Stops one short of the array, so the last element keeps the zero written above and a long
    // name is cut but still terminated.
    for (int i = 0; i < MAXPNAMELEN - 1 && wide[i] != 0; ++i)
        caps->szPname[i] = (WCHAR) wide[i];
}
} // namespace

// State of the output port, read and written under the driver's `lock`.
struct FakeWinMmDriver::Output
{
    bool open = false, gone = false;
    void (CALLBACK* callback) (HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) = nullptr;
    DWORD_PTR instance = 0;
    int longCalls = 0, shortCalls = 0, resets = 0, prepared = 0, pieces = 0;
    // Index of the next entry of options.longMsgResults to hand out.
    size_t resultsUsed = 0;
    // Each accepted buffer gets a fresh id. A client may send the same header again after a reset,
    // and the id keeps a late completion of the first use from finishing the second.
    juce::uint64 nextId = 1;
    std::map<juce::uint64, MIDIHDR*> pending;   // taken, not yet done
    std::map<juce::uint64, double> takenAtMs;
    // Real time, summed over finished pieces, between taking a buffer and giving it back, also
    // when the completion runs on a simulated clock.
    double heldMs = 0;
    std::vector<std::vector<juce::uint8>> done;
    std::vector<const void*> addresses;
};

// State of the input port, under the same `lock`. Buffers are filled in the order they were added,
// from the front of `queue`.
struct FakeWinMmDriver::Input
{
    bool open = false, started = false;
    void (CALLBACK* callback) (HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) = nullptr;
    DWORD_PTR instance = 0;
    std::deque<MIDIHDR*> queue;
    std::vector<juce::String> calls;
    // `added` only grows; deliver compares two readings of it to learn how many buffers have come
    // back.
    int addedInCallback = 0, unpreparedInQueue = 0, added = 0;
};

// The other system's input port feeds the fake's input.
class FakeWinMmDriver::DeviceSink : public MidiInputPort::Callback
{
public:
    explicit DeviceSink (FakeWinMmDriver& d) : driver (d) {}
    void handleIncomingMidiMessage (MidiInputPort*, const juce::MidiMessage& message) override
    {
        const auto* data = message.getRawData();
        driver.deliver ({ data, data + message.getRawDataSize() });
    }

private:
    FakeWinMmDriver& driver;
};

FakeWinMmDriver::FakeWinMmDriver (Options o, std::shared_ptr<MidiDeviceSystem> d)
    : options (std::move (o)), device (std::move (d)), output (std::make_unique<Output>()),
      input (std::make_unique<Input>())
{
    jassert (currentDriver == nullptr);
    currentDriver = this;
    // Started last, once the port state exists and current() can find this object.
    thread = std::thread ([this] { threadLoop(); });
}

FakeWinMmDriver::~FakeWinMmDriver()
{
    {
        // Setting the flag under jobLock keeps the thread from missing it between its test and its
        // wait. Jobs still queued are dropped.
        const std::lock_guard<std::mutex> guard (jobLock);
        quitting = true;
    }
    jobWake.notify_all();
    // Joined before the device ports go, because a running job may be sending through
    // deviceOutput.
    thread.join();
    deviceInput.reset();
    deviceOutput.reset();
    currentDriver = nullptr;
}

FakeWinMmDriver& FakeWinMmDriver::current() { return *currentDriver; }

const WinMmApi& FakeWinMmDriver::api (bool asWine)
{
    static const WinMmApi fake {
        outGetNumDevs, outGetDevCaps, outMessage, outOpen, outClose, outReset, outPrepareHeader, outUnprepareHeader,
        outLongMsg, outShortMsg, inGetNumDevs, inGetDevCaps, inMessage, inOpen, inClose, inStart, inStop, inReset,
        inPrepareHeader, inUnprepareHeader, inAddBuffer, false
    };
    // Same functions with one flag changed. Both tables are static, so the returned reference
    // stays valid for the whole program.
    static const WinMmApi wine = []
    {
        auto table = fake;
        table.eachBufferIsWholeSysEx = true;
        return table;
    }();
    return asWine ? wine : fake;
}

//==============================================================================
void FakeWinMmDriver::post (double dueMs, std::function<void()> job)
{
    {
        // `dueMs` is on realNowMs's scale; 0 is long past, so such a job runs as soon as the
        // thread is free.
        const std::lock_guard<std::mutex> guard (jobLock);
        jobs.emplace (dueMs, std::move (job));
    }
    // Wakes the thread even if it is sleeping towards a later job, so it can look again at which
    // is first.
    jobWake.notify_all();
}

void FakeWinMmDriver::threadLoop()
{
    std::unique_lock<std::mutex> guard (jobLock);
    while (! quitting)
    {
        if (jobs.empty())
        {
            jobWake.wait (guard);
            continue;
        }
        const double wait = jobs.begin()->first - realNowMs();
        if (wait > 0)
        {
            // Milliseconds to microseconds: 2.5 ms waits 2500. After any wake the loop starts
            // over, as an earlier job or the end may have come in the meantime.
            jobWake.wait_for (guard, std::chrono::microseconds ((long long) (wait * 1000)));
            continue;
        }
        auto job = std::move (jobs.begin()->second);
        jobs.erase (jobs.begin());
        // The job has left the list but isn't finished; without `busy`, settle would return while
        // it still runs.
        busy = true;
        // Jobs run unlocked because they call client code, which may post more jobs, and because
        // they can wait seconds for a buffer.
        guard.unlock();
        job();
        guard.lock();
        busy = false;
        jobWake.notify_all();
    }
}

void FakeWinMmDriver::settle()
{
    std::unique_lock<std::mutex> guard (jobLock);
    // Also waits for jobs due in the future, and gives up silently after 30 seconds. Not for use
    // inside a job: `busy` stays set there, so it would wait out the full time.
    jobWake.wait_for (guard, std::chrono::seconds (30), [this] { return jobs.empty() && ! busy; });
}

//==============================================================================
UINT WINAPI FakeWinMmDriver::outGetNumDevs() { return 1; }

MMRESULT WINAPI FakeWinMmDriver::outGetDevCaps (UINT_PTR id, LPMIDIOUTCAPSW caps, UINT)
{
    if (id != 0)
        return MMSYSERR_BADDEVICEID;
    fillCaps (caps, current().options.outputName);
    const auto& wide = current().options.outputWideName;
    // A wide name replaces the ordinary one. The array is cleared first, or "X" over "Port" would
    // read "Xort".
    if (! wide.empty())
        std::fill (std::begin (caps->szPname), std::end (caps->szPname), (WCHAR) 0);
    // Copied unit by unit without passing through juce::String, so the client gets exactly the
    // units of the option.
    for (size_t i = 0; i < wide.size() && i < MAXPNAMELEN - 1; ++i)
        caps->szPname[i] = wide[i];
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::outMessage (HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR) { return MMSYSERR_NOTSUPPORTED; }

MMRESULT WINAPI FakeWinMmDriver::outOpen (LPHMIDIOUT handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    auto& d = current();
    if (id != 0)
        return MMSYSERR_BADDEVICEID;
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        if (d.output->open)
            return MMSYSERR_ALLOCATED;
        d.output->open = true;
        // Other callback kinds are accepted, but their target isn't stored.
        if ((flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION)
        {
            d.output->callback = reinterpret_cast<decltype (d.output->callback)> (callback);
            d.output->instance = instance;
        }
    }
    // Opened on the first outOpen and kept through outClose, so a reopened port uses the same
    // connection to the device's first listed output.
    if (d.device != nullptr && d.deviceOutput == nullptr)
        d.deviceOutput = d.device->openOutput (d.device->getOutputDevices()[0].identifier);
    *handle = outputHandle;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::outClose (HMIDIOUT)
{
    auto& d = current();
    const std::lock_guard<std::mutex> guard (d.lock);
    // A port that still holds buffers can't be closed; the client has to wait for them or get them
    // back by a reset.
    if (! d.output->pending.empty())
        return MIDIERR_STILLPLAYING;
    // A port whose device has gone is closed too, although the call reports goneResult.
    d.output->open = false;
    return d.output->gone ? d.options.goneResult : MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::outReset (HMIDIOUT)
{
    auto& d = current();
    std::vector<MIDIHDR*> returned;
    MMRESULT result = MMSYSERR_NOERROR;
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        ++d.output->resets;
        // Without this option the reset is counted but the buffers stay pending, so a following
        // outClose is still refused.
        if (d.options.resetReturnsBuffers)
        {
            for (auto& [id, header] : d.output->pending)
            {
                // Returned buffers are marked done but their bytes are not added to `done`, since
                // they never went out.
                setFlags (*header, MHDR_DONE, MHDR_INQUEUE);
                returned.push_back (header);
            }
            d.output->pending.clear();
        }
        result = d.output->gone ? d.options.goneResult : MMSYSERR_NOERROR;
    }
    // outputDone takes `lock` itself, so the callbacks have to wait until it is released.
    for (auto* header : returned)
        d.outputDone (header);
    return result;
}

MMRESULT WINAPI FakeWinMmDriver::outPrepareHeader (HMIDIOUT, LPMIDIHDR header, UINT)
{
    auto& d = current();
    const std::lock_guard<std::mutex> guard (d.lock);
    if (d.output->gone)
        return d.options.goneResult;
    // Counts changes of state, not calls: preparing a header twice adds one, so the count returns
    // to 0 when each header has been unprepared.
    if ((header->dwFlags & MHDR_PREPARED) == 0)
        ++d.output->prepared;
    setFlags (*header, MHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::outUnprepareHeader (HMIDIOUT, LPMIDIHDR header, UINT)
{
    auto& d = current();
    const std::lock_guard<std::mutex> guard (d.lock);
    if ((header->dwFlags & MHDR_INQUEUE) != 0)
        return MIDIERR_STILLPLAYING;
    // Done even when the device has gone, so a client that cleans up after an unplugging brings
    // the count back to 0.
    if ((header->dwFlags & MHDR_PREPARED) != 0)
        --d.output->prepared;
    setFlags (*header, 0, MHDR_PREPARED);
    return d.output->gone ? d.options.goneResult : MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::outLongMsg (HMIDIOUT, LPMIDIHDR header, UINT)
{
    auto& d = current();
    juce::uint64 id = 0;
    bool stuck = false;
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        auto& out = *d.output;
        // Counted before the checks, so refused calls are included.
        ++out.longCalls;
        if (out.gone)
            return d.options.goneResult;
        if ((header->dwFlags & MHDR_PREPARED) == 0)
            return MIDIERR_UNPREPARED;
        // Scripted results are used one per call that gets this far. With { error,
        // MMSYSERR_NOERROR } the first call fails, the second passes and becomes piece 0, and
        // later calls have no script.
        if (out.resultsUsed < d.options.longMsgResults.size())
        {
            const auto result = d.options.longMsgResults[out.resultsUsed++];
            if (result != MMSYSERR_NOERROR)
                return result;
        }
        if (d.options.refuseOverBytes > 0 && (int) header->dwBufferLength > d.options.refuseOverBytes)
            return MMSYSERR_INVALPARAM;

        // Numbers the accepted buffers from 0; goneAtPiece and `stuck` refer to this number, not
        // to the count of calls.
        const int piece = out.pieces++;
        out.addresses.push_back (header->lpData);
        setFlags (*header, MHDR_INQUEUE, MHDR_DONE);
        id = out.nextId++;
        out.pending.emplace (id, header);
        out.takenAtMs[id] = realNowMs();
        if (piece == d.options.goneAtPiece)
        {
            // Unplugged as it went out: the piece is lost and the driver lets go of it.
            out.gone = true;
            for (auto& [pendingId, pendingHeader] : out.pending)
                setFlags (*pendingHeader, MHDR_DONE, MHDR_INQUEUE);
            out.pending.clear();
            // The call that loses the piece still succeeds; goneResult first shows in the calls
            // after it. No callback is made for the buffers let go here.
            return MMSYSERR_NOERROR;
        }
        stuck = d.options.stuck != nullptr && d.options.stuck (piece, (int) header->dwBufferLength);
    }
    // A stuck piece stays pending and marked as in the queue until a reset returns it or the
    // device goes.
    if (stuck)
        return MMSYSERR_NOERROR;
    // With no delay the piece is finished, and the client's callback made, before this call
    // returns. The delayed ways carry the id rather than the header, which may have been returned
    // by then.
    if (d.options.lateMs <= 0)
        d.finishPiece (id);
    else if (d.options.clock != nullptr)
        d.options.clock->schedule (d.options.clock->nowMs() + d.options.lateMs, [&d, id] { d.finishPiece (id); });
    else
        d.post (realNowMs() + d.options.lateMs, [&d, id] { d.finishPiece (id); });
    return MMSYSERR_NOERROR;
}

void FakeWinMmDriver::finishPiece (juce::uint64 id)
{
    std::vector<juce::uint8> bytes;
    MIDIHDR* header = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = output->pending.find (id);
        if (found == output->pending.end())
            return;   // taken back by a reset
        header = found->second;
        const auto* data = reinterpret_cast<const juce::uint8*> (header->lpData);
        // Copied before the header is marked done, because from then on the client may reuse or
        // free the buffer.
        bytes.assign (data, data + header->dwBufferLength);
        // Makes each buffer a SysEx message of its own: 41 10 becomes f0 41 10 f7, while f0 41
        // only gains the f7. `done` records the bytes in this form.
        if (options.wrapsEachBuffer && ! bytes.empty() && bytes.front() != 0xf0)
            bytes.insert (bytes.begin(), 0xf0);
        if (options.wrapsEachBuffer && ! bytes.empty() && bytes.back() != 0xf7)
            bytes.push_back (0xf7);
        output->done.push_back (bytes);
        output->pending.erase (found);
        output->heldMs += realNowMs() - output->takenAtMs[id];
        output->takenAtMs.erase (id);
        setFlags (*header, MHDR_DONE, MHDR_INQUEUE);
    }
    // Sent with `lock` released, since the device's reply can come back through deliver, which
    // takes it. The client hears of the completion after the device has had the bytes.
    if (deviceOutput != nullptr)
        deviceOutput->sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size()));
    outputDone (header);
}

void FakeWinMmDriver::outputDone (MIDIHDR* header)
{
    decltype (output->callback) callback = nullptr;
    DWORD_PTR instance = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Copied under the lock and called outside it, as the client may send its next buffer from
        // the callback.
        callback = output->callback;
        instance = output->instance;
    }
    if (callback != nullptr)
        callback (outputHandle, MOM_DONE, instance, (DWORD_PTR) header, 0);
}

MMRESULT WINAPI FakeWinMmDriver::outShortMsg (HMIDIOUT, DWORD message)
{
    auto& d = current();
    const std::lock_guard<std::mutex> guard (d.lock);
    ++d.output->shortCalls;
    if (d.output->gone)
        return d.options.goneResult;
    // The status is in the lowest byte: 0x007f3c90 is the note-on 90 3c 7f. The length follows
    // from the status, so 0x000005c0 records only c0 05.
    const juce::uint8 bytes[] = { (juce::uint8) message, (juce::uint8) (message >> 8), (juce::uint8) (message >> 16) };
    const int size = juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]);
    d.output->done.emplace_back (bytes, bytes + size);
    return MMSYSERR_NOERROR;
}

//==============================================================================
UINT WINAPI FakeWinMmDriver::inGetNumDevs() { return 1; }

MMRESULT WINAPI FakeWinMmDriver::inGetDevCaps (UINT_PTR id, LPMIDIINCAPSW caps, UINT)
{
    if (id != 0)
        return MMSYSERR_BADDEVICEID;
    fillCaps (caps, current().options.inputName);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inMessage (HMIDIIN, UINT, DWORD_PTR, DWORD_PTR) { return MMSYSERR_NOTSUPPORTED; }

MMRESULT WINAPI FakeWinMmDriver::inOpen (LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    auto& d = current();
    if (id != 0)
        return MMSYSERR_BADDEVICEID;
    // Input is reported through a function callback and in no other way here, so other kinds are
    // refused.
    if ((flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        if (d.input->open)
            return MMSYSERR_ALLOCATED;
        d.input->open = true;
        d.input->callback = reinterpret_cast<decltype (d.input->callback)> (callback);
        d.input->instance = instance;
        d.input->calls.push_back ("open");
    }
    *handle = inputHandle;
    if (d.device != nullptr && d.deviceInput == nullptr)
    {
        // The sink is made first because the port is opened with a reference to it.
        d.deviceSink = std::make_unique<DeviceSink> (d);
        d.deviceInput = d.device->openInput (d.device->getInputDevices()[0].identifier, *d.deviceSink);
    }
    // MIM_OPEN comes from the driver's thread, and settle holds inOpen back until the callback has
    // run.
    d.post (0, [&d] { d.callInput (MIM_OPEN, 0); });
    d.settle();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inClose (HMIDIIN)
{
    auto& d = current();
    // Stopped before `lock` is taken, because its handler takes the same lock in deliver.
    if (d.deviceInput != nullptr)
        d.deviceInput->stop();
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        d.input->calls.push_back ("close");
        // Buffers still queued have to be returned by inReset first. The refused attempt is
        // already in the call list.
        if (! d.input->queue.empty())
            return MIDIERR_STILLPLAYING;
    }
    // Made while the callback is still set, on the caller's thread. Once it is cleared below,
    // callInput does nothing.
    d.callInput (MIM_CLOSE, 0);
    const std::lock_guard<std::mutex> guard (d.lock);
    d.input->open = false;
    d.input->callback = nullptr;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inStart (HMIDIIN)
{
    auto& d = current();
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        d.input->calls.push_back ("start");
        // Set before the device's port starts, or a message arriving at once would be dropped by
        // fillInputBuffer.
        d.input->started = true;
    }
    if (d.deviceInput != nullptr)
        d.deviceInput->start();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inStop (HMIDIIN)
{
    auto& d = current();
    const std::lock_guard<std::mutex> guard (d.lock);
    d.input->calls.push_back ("stop");
    // Queued buffers stay with the driver; a job waiting to fill one gives up at its next look.
    d.input->started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inReset (HMIDIIN)
{
    auto& d = current();
    std::deque<MIDIHDR*> returned;
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        d.input->calls.push_back ("reset");
        d.input->started = false;
        // Taken out in one step, so a buffer that the callback adds again goes into the new queue
        // and isn't returned a second time by this loop.
        returned.swap (d.input->queue);
    }
    for (auto* header : returned)
    {
        // A length of 0 tells the client that the buffer comes back empty rather than with data.
        header->dwBytesRecorded = 0;
        setFlags (*header, MHDR_DONE, MHDR_INQUEUE);
        d.callInput (MIM_LONGDATA, (DWORD_PTR) header);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inPrepareHeader (HMIDIIN, LPMIDIHDR header, UINT)
{
    setFlags (*header, MHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inUnprepareHeader (HMIDIIN, LPMIDIHDR header, UINT)
{
    auto& d = current();
    const std::lock_guard<std::mutex> guard (d.lock);
    d.input->calls.push_back ("unprepare");
    if ((header->dwFlags & MHDR_INQUEUE) != 0)
    {
        // Counts attempts to unprepare a buffer that the driver may still write to; the header is
        // left as it was.
        ++d.input->unpreparedInQueue;
        return MIDIERR_STILLPLAYING;
    }
    setFlags (*header, 0, MHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWinMmDriver::inAddBuffer (HMIDIIN, LPMIDIHDR header, UINT)
{
    auto& d = current();
    {
        const std::lock_guard<std::mutex> guard (d.lock);
        // Counted before the checks below, so a refused buffer counts here though not in `added`.
        if (inInputCallback)
            ++d.input->addedInCallback;
        if ((header->dwFlags & MHDR_PREPARED) == 0)
            return MIDIERR_UNPREPARED;
        if ((header->dwFlags & MHDR_INQUEUE) != 0)
            return MIDIERR_STILLPLAYING;   // given twice
        header->dwBytesRecorded = 0;
        setFlags (*header, MHDR_INQUEUE, MHDR_DONE);
        d.input->queue.push_back (header);
        ++d.input->added;
    }
    d.jobWake.notify_all();
    return MMSYSERR_NOERROR;
}

//==============================================================================
void FakeWinMmDriver::callInput (UINT message, DWORD_PTR param)
{
    decltype (input->callback) callback = nullptr;
    DWORD_PTR instance = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Copied under the lock, then called without it, so the callback can add its buffer again.
        callback = input->callback;
        instance = input->instance;
    }
    if (callback == nullptr)
        return;
    inInputCallback = true;
    callback (inputHandle, message, instance, param, 0);
    inInputCallback = false;
}

// Writes bytes into the next queued buffer and hands it back; false when no
// buffer came within a generous while.
bool FakeWinMmDriver::fillInputBuffer (const juce::uint8* data, int size, UINT message)
{
    MIDIHDR* header = nullptr;
    const double giveUp = realNowMs() + 10000;
    while (header == nullptr && realNowMs() < giveUp)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            // A stopped port takes no data: the bytes are dropped, even if the stop comes while
            // this waits.
            if (! input->started)
                return false;
            if (! input->queue.empty())
            {
                header = input->queue.front();
                // Taken from the queue under the lock, so a reset from another thread can't return
                // the same buffer as well.
                input->queue.pop_front();
            }
        }
        // Sleeps outside the lock, so that inAddBuffer can supply the buffer being waited for.
        if (header == nullptr)
            juce::Thread::sleep (1);
    }
    if (header == nullptr)
        return false;
    // Bytes beyond the buffer's size are lost: 300 into a buffer of 256 records 256.
    const int length = juce::jmin (size, (int) header->dwBufferLength);
    std::memcpy (header->lpData, data, (size_t) length);
    header->dwBytesRecorded = (DWORD) length;
    setFlags (*header, MHDR_DONE, MHDR_INQUEUE);
    callInput (message, (DWORD_PTR) header);
    return true;
}

void FakeWinMmDriver::deliver (std::vector<juce::uint8> bytes)
{
    int addedBefore = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Read before the job is posted. Read later, it could already include buffers of this very
        // message, and the wait below would run to its limit.
        addedBefore = input->added;
    }
    const int fill = options.inputBufferFill > 0 ? options.inputBufferFill : (int) bytes.size();
    // Rounds up: 10 bytes at 4 a buffer give (10 + 3) / 4 = 3 buffers, of 4, 4 and 2 bytes.
    const int buffers = ((int) bytes.size() + fill - 1) / fill;
    // The job holds its own copy of the bytes, as it may run after deliver has returned. If one
    // buffer can't be filled, the rest of the message is dropped.
    post (0, [this, bytes, fill]
    {
        for (size_t offset = 0; offset < bytes.size(); offset += (size_t) fill)
            if (! fillInputBuffer (bytes.data() + offset, juce::jmin (fill, (int) (bytes.size() - offset)), MIM_LONGDATA))
                return;
    });
    if (options.clock == nullptr)
        return;

    // On simulated time the reply must be through before the clock moves on,
    // as a reply of the emulated device's is: until the port has handed every
    // buffer of it back (which it does after delivering what they held).
    const double giveUp = realNowMs() + 10000;
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Waiting here relies on the driver's thread to run the job, so this must not be that
            // thread. A stopped port ends the wait, since its buffers won't be added again.
            if (input->added >= addedBefore + buffers || ! input->started)
                return;
        }
        if (realNowMs() > giveUp)
            return;
        juce::Thread::sleep (0);
    }
}

void FakeWinMmDriver::reportError()
{
    // Needs no queued buffer, unlike the long error below.
    post (0, [this] { callInput (MIM_ERROR, 0x00f4f4f4); });
}

void FakeWinMmDriver::reportLongError()
{
    post (0, [this]
    {
        // A SysEx message that begins with f0 and has no closing f7. It uses up a queued buffer,
        // so the port must be started and the client has to add the buffer again.
        const juce::uint8 broken[] = { 0xf0, 0x41, 0x10 };
        fillInputBuffer (broken, (int) sizeof (broken), MIM_LONGERROR);
    });
}

void FakeWinMmDriver::goAway()
{
    // Tells the client that the port closed without its asking. The port's own state and queue are
    // untouched, so the client can still reset and close it.
    post (0, [this] { callInput (MIM_CLOSE, 0); });
}

//==============================================================================
std::vector<std::vector<juce::uint8>> FakeWinMmDriver::donePieces() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return output->done;
}

std::vector<juce::uint8> FakeWinMmDriver::doneBytes() const
{
    std::vector<juce::uint8> joined;
    // donePieces takes the lock and returns a copy; holding the lock here as well would deadlock.
    // Short messages are joined in where they were sent.
    for (const auto& piece : donePieces())
        joined.insert (joined.end(), piece.begin(), piece.end());
    return joined;
}

// These readers take the lock and return copies, so a test can call them while the driver's thread
// is at work.
int FakeWinMmDriver::longMsgCalls() const           { const std::lock_guard<std::mutex> g (lock); return output->longCalls; }
int FakeWinMmDriver::shortMsgCalls() const          { const std::lock_guard<std::mutex> g (lock); return output->shortCalls; }
int FakeWinMmDriver::outputResets() const           { const std::lock_guard<std::mutex> g (lock); return output->resets; }
int FakeWinMmDriver::preparedOutputHeaders() const  { const std::lock_guard<std::mutex> g (lock); return output->prepared; }
bool FakeWinMmDriver::outputOpen() const            { const std::lock_guard<std::mutex> g (lock); return output->open; }
double FakeWinMmDriver::outputHeldMs() const        { const std::lock_guard<std::mutex> g (lock); return output->heldMs; }
std::vector<const void*> FakeWinMmDriver::outputBufferAddresses() const
{
    const std::lock_guard<std::mutex> g (lock);
    return output->addresses;
}
std::vector<juce::String> FakeWinMmDriver::inputCalls() const
{
    const std::lock_guard<std::mutex> g (lock);
    return input->calls;
}
int FakeWinMmDriver::buffersAddedInCallback() const  { const std::lock_guard<std::mutex> g (lock); return input->addedInCallback; }
int FakeWinMmDriver::buffersUnpreparedInQueue() const { const std::lock_guard<std::mutex> g (lock); return input->unpreparedInQueue; }
// Buffers waiting to be filled at this moment; one being filled or handed back is no longer among
// them.
int FakeWinMmDriver::buffersQueued() const           { const std::lock_guard<std::mutex> g (lock); return (int) input->queue.size(); }

#endif
