#include "WinMmOutputPort.h"

#if JUCE_WINDOWS

#include <atomic>
#include <cmath>
#include <cstring>

struct WinMmOutputPort::Piece
{
    MIDIHDR header {};
    std::vector<char> bytes = std::vector<char> ((size_t) maxPieceBytes);
};

namespace
{
const std::function<bool()> never = [] { return false; };

// How long a reset may take to hand a buffer back, in sleeps of 1 ms: a driver
// returns its buffers within the reset call itself.
constexpr int resetReturnSleeps = 200;
} // namespace

std::unique_ptr<WinMmOutputPort> WinMmOutputPort::open (const WinMmApi& api, UINT deviceId,
                                                        std::shared_ptr<PollClock> clock, WinMmLog log)
{
    std::unique_ptr<WinMmOutputPort> port (new WinMmOutputPort (api, std::move (clock), log));
    MMRESULT result = MMSYSERR_ERROR;
    // Another program (or a port of ours still closing) may hold the device for a moment.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        result = api.outOpen (&port->handle, deviceId, (DWORD_PTR) &WinMmOutputPort::driverCallback,
                              (DWORD_PTR) port.get(), CALLBACK_FUNCTION);
        if (result != MMSYSERR_ALLOCATED)
            break;
        juce::Thread::sleep (100);
    }
    if (result != MMSYSERR_NOERROR)
    {
        port->handle = nullptr;
        if (log)
            log ("MIDI output " + juce::String ((int) deviceId) + " cannot be opened: " + WinMmApi::describe (result));
        return {};
    }
    return port;
}

WinMmOutputPort::WinMmOutputPort (const WinMmApi& a, std::shared_ptr<PollClock> c, WinMmLog l)
    : api (a), clock (std::move (c)), log (std::move (l)), piece (std::make_unique<Piece>())
{
}

// The driver's thread, a buffer done: wakes the sender waiting for it at
// once, instead of at the end of its poll. Only a lock and the wake-up, as
// WinMM's callbacks allow.
void CALLBACK WinMmOutputPort::driverCallback (HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    if (message != MOM_DONE)
        return;
    auto* port = reinterpret_cast<WinMmOutputPort*> (instance);
    const std::lock_guard<std::mutex> guard (port->senderLock);
    if (port->sender != nullptr)
        port->sender->notify();
}

void WinMmOutputPort::setSender (juce::Thread* thread)
{
    const std::lock_guard<std::mutex> guard (senderLock);
    sender = thread;
}

WinMmOutputPort::~WinMmOutputPort()
{
    if (handle == nullptr)
        return;
    // Every piece has been waited for or taken back; the reset is for a driver
    // that still holds one all the same, so that closing does not fail on it.
    api.outReset (handle);
    if (api.outClose (handle) != MMSYSERR_NOERROR && ! heldByDriver.empty())
        problem ("MIDI output: the device did not close; its buffers stay allocated");
    // A buffer the driver never gave back may still be written to: never freed.
    for (auto& held : heldByDriver)
        (void) held.release();
}

void WinMmOutputPort::sendMessageNow (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (size <= 0 || gone)
        return;
    setSender (juce::Thread::getCurrentThread());
    const struct SenderGone
    {
        WinMmOutputPort& port;
        ~SenderGone() { port.setSender (nullptr); }
    } senderGone { *this };

    // A SysEx, or a piece of one from a paced output (its first byte a data
    // byte): long buffers. A channel or system message of 3 bytes or fewer: a
    // short message.
    const bool sysExBytes = size > 3 || data[0] == 0xf0 || data[0] < 0x80;
    if (! sysExBytes)
        return sendShort (data, size);
    if (! api.eachBufferIsWholeSysEx)
        return (void) sendLong (data, size, maxPieceBytes);

    if (data[0] == 0xf0)
        gathered.assign (data, data + size);
    else if (! gathered.empty())
        gathered.insert (gathered.end(), data, data + size);
    if (! gathered.empty() && gathered.back() == 0xf7)
    {
        const auto whole = std::move (gathered);
        gathered.clear();
        sendLong (whole.data(), (int) whole.size(), (int) whole.size());
    }
}

WinMmOutputPort::Outcome WinMmOutputPort::sendLong (const juce::uint8* data, int size, int pieceBytes)
{
    for (int offset = 0; offset < size; offset += pieceBytes)
    {
        const auto outcome = sendPiece (*piece, data + offset, juce::jmin (pieceBytes, size - offset));
        if (outcome != Outcome::sent)
            return outcome;   // the rest is not sent: the message counts as not made
    }
    return Outcome::sent;
}

WinMmOutputPort::Outcome WinMmOutputPort::sendPiece (Piece& p, const juce::uint8* data, int length)
{
    auto& header = p.header;
    header = {};
    if (p.bytes.size() < (size_t) length)
        p.bytes.resize ((size_t) length);   // never while the driver holds it: it is done or kept
    std::memcpy (p.bytes.data(), data, (size_t) length);
    header.lpData = p.bytes.data();
    header.dwBufferLength = header.dwBytesRecorded = (DWORD) length;

    const auto describePiece = [length] { return "MIDI output: a SysEx piece of " + juce::String (length) + " bytes "; };

    auto result = api.outPrepareHeader (handle, &header, sizeof (header));
    if (result != MMSYSERR_NOERROR)
    {
        if (WinMmApi::meansDeviceGone (result))
            deviceGone ("preparing a buffer", result);
        else
            problem (describePiece() + "was not sent: preparing its buffer failed with " + WinMmApi::describe (result));
        return Outcome::notSent;
    }

    const double bound = boundMs (length);
    const double deadline = now() + bound;
    const auto notDoneInTime = [&]
    {
        problem (describePiece() + "was not done by the driver within " + juce::String (juce::roundToInt (bound))
                 + " ms: taken back (midiOutReset), the message counts as not sent");
        takeBack (p);
        return Outcome::notSent;
    };

    // A busy device (NOTREADY, or STILLPLAYING from a driver that queues one
    // buffer at a time) may take it a moment later, within the same bound.
    for (;;)
    {
        result = api.outLongMsg (handle, &header, sizeof (header));
        if (result == MMSYSERR_NOERROR)
            break;
        if (result != MIDIERR_NOTREADY && result != MIDIERR_STILLPLAYING)
        {
            takeBack (p);
            if (WinMmApi::meansDeviceGone (result))
                deviceGone ("sending", result);
            else
                problem (describePiece() + "was refused by the driver: " + WinMmApi::describe (result)
                         + "; the message counts as not sent");
            return Outcome::notSent;
        }
        if (now() >= deadline)
            return notDoneInTime();
        if (! pollOnce (deadline, never, 1))   // a retry a poll
        {
            takeBack (p);
            return Outcome::stopped;
        }
    }

    const std::function<bool()> done = [this, &p] { return pieceDone (p); };
    while (! pieceDone (p))
    {
        if (now() >= deadline)
            return notDoneInTime();
        if (! pollOnce (deadline, done, 0))
        {
            takeBack (p);
            return Outcome::stopped;   // the update is being stopped: nothing more goes out
        }
    }

    result = api.outUnprepareHeader (handle, &header, sizeof (header));
    if (WinMmApi::meansDeviceGone (result))
        deviceGone ("releasing a buffer", result);
    return Outcome::sent;
}

void WinMmOutputPort::sendShort (const juce::uint8* data, int size)
{
    DWORD packed = 0;
    for (int i = 0; i < size; ++i)
        packed |= (DWORD) data[i] << (8 * i);

    const double deadline = now() + boundMs (size);
    for (;;)
    {
        const auto result = api.outShortMsg (handle, packed);
        if (result == MMSYSERR_NOERROR)
            return;
        if (WinMmApi::meansDeviceGone (result))
            return deviceGone ("sending", result);
        if (result != MIDIERR_NOTREADY || now() >= deadline)
            return problem ("MIDI output: a short message was not sent: " + WinMmApi::describe (result));
        if (! pollOnce (deadline, never, 1))
            return;
    }
}

bool WinMmOutputPort::takeBack (Piece& p)
{
    if ((p.header.dwFlags & MHDR_PREPARED) == 0)
        return true;

    // A reset hands back every buffer the driver holds, marked done.
    api.outReset (handle);
    for (int sleeps = 0; ! pieceDone (p) && (p.header.dwFlags & MHDR_INQUEUE) != 0 && sleeps < resetReturnSleeps; ++sleeps)
        juce::Thread::sleep (1);

    const auto result = api.outUnprepareHeader (handle, &p.header, sizeof (p.header));
    if (result == MMSYSERR_NOERROR || WinMmApi::meansDeviceGone (result))
        return true;

    // The driver keeps it: it may write to it yet. It is never freed; the
    // next piece gets a buffer of its own.
    problem ("MIDI output: the driver did not give a buffer back (" + WinMmApi::describe (result) + "); it is kept");
    heldByDriver.push_back (std::move (piece));
    piece = std::make_unique<Piece>();
    return false;
}

bool WinMmOutputPort::pieceDone (const Piece& p) const
{
    // The driver sets the flag from its own thread.
    const auto flags = static_cast<const volatile DWORD&> (p.header.dwFlags);
    std::atomic_thread_fence (std::memory_order_acquire);
    return (flags & MHDR_DONE) != 0;
}

void WinMmOutputPort::deviceGone (const juce::String& during, MMRESULT result)
{
    if (! gone.exchange (true))
        problem ("MIDI output: the device went away (" + WinMmApi::describe (result) + " while " + during
                 + "); nothing more is sent to it");
}

void WinMmOutputPort::problem (const juce::String& text)
{
    problems.add (text);
    if (log)
        log (text);
}

juce::String WinMmOutputPort::takeSendProblems()
{
    const auto text = problems.joinIntoString ("\n");
    problems.clear();
    return text;
}

double WinMmOutputPort::now() const
{
    // Off a JUCE thread (no clock to poll on) the bound counts in real time.
    return juce::Thread::getCurrentThread() != nullptr ? clock->nowMs() : juce::Time::getMillisecondCounterHiRes();
}

bool WinMmOutputPort::pollOnce (double deadlineMs, const std::function<bool()>& done, int maxPolls)
{
    auto* thread = juce::Thread::getCurrentThread();
    if (thread == nullptr)
    {
        juce::Thread::sleep (1);
        return true;
    }
    if (thread->threadShouldExit())
        return false;
    const int untilDeadline = juce::jmax (1, (int) std::ceil (deadlineMs - clock->nowMs()));
    clock->poll (*thread, done, maxPolls > 0 ? juce::jmin (maxPolls, untilDeadline) : untilDeadline);
    return ! thread->threadShouldExit();
}

#endif
