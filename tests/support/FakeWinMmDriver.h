#pragma once

#include "emulator/SimulatedClock.h"
#include "midi/MidiDeviceSystem.h"
#include "midi/WinMmApi.h"

#if JUCE_WINDOWS

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A WinMM driver for the tests, behind the ports' table of calls
// (FakeWinMmDriver::api()): one output and one input device, optionally wired
// to a device of another MIDI system (the emulated device), so that a whole
// update runs through it. It keeps to what WinMM's drivers do (buffers done
// from the driver's side, every queued buffer handed back by a reset, a
// callback from its own thread) and can misbehave as drivers in the field do:
// finish buffers late or never, refuse buffers over a size, return any result
// code, go away in the middle of a send, deliver a reply over several buffers.
// It notes what breaks WinMM's rules (a buffer given back from inside its
// callback, one unprepared while the driver holds it). One at a time.
class FakeWinMmDriver
{
public:
    struct Options
    {
        juce::String outputName = "K4x Emulator", inputName = "K4x Emulator";
        std::vector<WCHAR> outputWideName;   // the output's name as its driver gives it, when set (any UTF-16)
        // Output buffers finish on this clock's time; null: real time.
        std::shared_ptr<SimulatedClock> clock;
        double lateMs = 0;   // a buffer is done this long after midiOutLongMsg took it; 0: within the call
        // Pieces (long buffers, counted from 0) that are never done until a reset.
        std::function<bool (int piece, int bytes)> stuck;
        bool resetReturnsBuffers = true;   // false: a reset leaves a stuck buffer with the driver
        int refuseOverBytes = 0;           // longer buffers get MMSYSERR_INVALPARAM; 0: none refused
        std::vector<MMRESULT> longMsgResults;   // the first calls of midiOutLongMsg return these
        int goneAtPiece = -1;              // the device goes away as it takes this piece
        MMRESULT goneResult = MMSYSERR_NODRIVER;   // what every call returns once it is gone
        int inputBufferFill = 0;           // a reply is written over buffers of at most this many bytes; 0: whole
        bool wrapsEachBuffer = false;      // as Wine's driver: F0 added before a buffer without, F7 after
    };

    explicit FakeWinMmDriver (Options options, std::shared_ptr<MidiDeviceSystem> device = {});
    ~FakeWinMmDriver();

    // `asWine`: the table says, as Wine's does, that each buffer is a SysEx of its own.
    static const WinMmApi& api (bool asWine = false);

    // The pieces the output has taken and finished, in order, and the bytes
    // they carry, joined.
    std::vector<std::vector<juce::uint8>> donePieces() const;
    std::vector<juce::uint8> doneBytes() const;
    int longMsgCalls() const;
    int shortMsgCalls() const;
    int outputResets() const;
    int preparedOutputHeaders() const;   // prepared and not unprepared
    std::vector<const void*> outputBufferAddresses() const;   // of every piece taken
    bool outputOpen() const;
    // How long the driver held the pieces it finished, in all (real ms, from
    // midiOutLongMsg to done): the driver's share of a send's time.
    double outputHeldMs() const;

    // The input's calls in order ("start", "stop", "reset", "unprepare", "close", ...).
    std::vector<juce::String> inputCalls() const;
    int buffersAddedInCallback() const;
    int buffersUnpreparedInQueue() const;
    int buffersQueued() const;

    // From the driver's thread: `bytes` into the input's buffers; an invalid
    // short message (MIM_ERROR); a broken SysEx (MIM_LONGERROR); the input
    // device gone (MIM_CLOSE).
    void deliver (std::vector<juce::uint8> bytes);
    void reportError();
    void reportLongError();
    void goAway();
    // Waits until the driver's thread has done what it was given.
    void settle();

private:
    struct Output;
    struct Input;
    class DeviceSink;

    // The driver's own thread: jobs at a time (real ms).
    void post (double dueMs, std::function<void()> job);
    void threadLoop();
    void finishPiece (juce::uint64 id);
    void outputDone (MIDIHDR* header);
    void callInput (UINT message, DWORD_PTR param);
    bool fillInputBuffer (const juce::uint8* data, int size, UINT message);

    static FakeWinMmDriver& current();
    static UINT WINAPI outGetNumDevs();
    static MMRESULT WINAPI outGetDevCaps (UINT_PTR, LPMIDIOUTCAPSW, UINT);
    static MMRESULT WINAPI outMessage (HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR);
    static MMRESULT WINAPI outOpen (LPHMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    static MMRESULT WINAPI outClose (HMIDIOUT);
    static MMRESULT WINAPI outReset (HMIDIOUT);
    static MMRESULT WINAPI outPrepareHeader (HMIDIOUT, LPMIDIHDR, UINT);
    static MMRESULT WINAPI outUnprepareHeader (HMIDIOUT, LPMIDIHDR, UINT);
    static MMRESULT WINAPI outLongMsg (HMIDIOUT, LPMIDIHDR, UINT);
    static MMRESULT WINAPI outShortMsg (HMIDIOUT, DWORD);
    static UINT WINAPI inGetNumDevs();
    static MMRESULT WINAPI inGetDevCaps (UINT_PTR, LPMIDIINCAPSW, UINT);
    static MMRESULT WINAPI inMessage (HMIDIIN, UINT, DWORD_PTR, DWORD_PTR);
    static MMRESULT WINAPI inOpen (LPHMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    static MMRESULT WINAPI inClose (HMIDIIN);
    static MMRESULT WINAPI inStart (HMIDIIN);
    static MMRESULT WINAPI inStop (HMIDIIN);
    static MMRESULT WINAPI inReset (HMIDIIN);
    static MMRESULT WINAPI inPrepareHeader (HMIDIIN, LPMIDIHDR, UINT);
    static MMRESULT WINAPI inUnprepareHeader (HMIDIIN, LPMIDIHDR, UINT);
    static MMRESULT WINAPI inAddBuffer (HMIDIIN, LPMIDIHDR, UINT);

    Options options;
    std::shared_ptr<MidiDeviceSystem> device;
    std::unique_ptr<MidiOutputPort> deviceOutput;
    std::unique_ptr<DeviceSink> deviceSink;
    std::unique_ptr<MidiInputPort> deviceInput;

    mutable std::mutex lock;   // the state below; never held while calling out
    std::unique_ptr<Output> output;
    std::unique_ptr<Input> input;

    std::mutex jobLock;
    std::condition_variable jobWake;
    std::multimap<double, std::function<void()>> jobs;
    bool busy = false, quitting = false;
    std::thread thread;
};

#endif
