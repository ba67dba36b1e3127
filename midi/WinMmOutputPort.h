#pragma once

#include "../panel/PollClock.h"
#include "MidiOutputPort.h"
#include "WinMmApi.h"

#if JUCE_WINDOWS

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A MIDI output on Windows through WinMM, with every wait bounded.
//
// A System Exclusive message goes as pieces of at most `maxPieceBytes`, each
// in a header and buffer this port owns, prepared and handed to
// midiOutLongMsg (every piece, however short: a tail sent as a short message
// is lost), then waited for until the driver marks it done. Windows MIDI
// Services refused long buffers of 2,049 bytes or more in its early builds and
// cuts them into such pieces itself in later ones. Each wait has a bound sized
// by the piece's bytes, as the update's reply waits have (1 s plus 0.64 ms a
// byte), counted on the update's clock, and ends at once when the sending
// thread is asked to exit. A piece the driver has not finished by then is
// taken back (midiOutReset) and the message counts as not sent: the update's
// own resend and time-out handle it as a lost packet, so a stuck driver costs
// a resend, never a hang. A result that says the device is gone (its driver
// or handle no longer there) ends all sending on this port, as a pulled cable
// does: nothing arrives, and the update ends with its time-out.
//
// A driver that makes every buffer a SysEx of its own (Wine's) gets each
// SysEx whole, in one buffer: the pieces of a paced output are gathered until
// the message's last one.
//
// No buffer is released while the driver may still hold it.
class WinMmOutputPort : public MidiOutputPort
{
public:
    static constexpr int maxPieceBytes = 2048;

    // Opens WinMM output device `deviceId`; null when it cannot be opened.
    static std::unique_ptr<WinMmOutputPort> open (const WinMmApi& api, UINT deviceId, std::shared_ptr<PollClock> clock,
                                                  WinMmLog log);

    // Resets the device first, so that no buffer is left in the driver.
    ~WinMmOutputPort() override;

    void sendMessageNow (const juce::MidiMessage& message) override;
    juce::String takeSendProblems() override;

    // The device has gone away: nothing is sent any more.
    bool isGone() const { return gone.load(); }

    // The wait's bound for a piece of `bytes`, in ms.
    static double boundMs (int bytes) { return 1000.0 + 0.64 * bytes; }

private:
    struct Piece;
    enum class Outcome { sent, notSent, stopped };

    WinMmOutputPort (const WinMmApi& api, std::shared_ptr<PollClock> clock, WinMmLog log);

    static void CALLBACK driverCallback (HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR);
    void setSender (juce::Thread* thread);

    Outcome sendLong (const juce::uint8* data, int size, int pieceBytes);
    Outcome sendPiece (Piece& piece, const juce::uint8* data, int length);
    void sendShort (const juce::uint8* data, int size);
    // Takes a piece back from the driver: true when it is no longer the driver's.
    bool takeBack (Piece& piece);
    bool pieceDone (const Piece& piece) const;
    void deviceGone (const juce::String& during, MMRESULT result);
    void problem (const juce::String& text);

    // Polls until `done`, the deadline or `maxPolls` (0: no limit but the
    // deadline); false when the sending thread is asked to exit.
    bool pollOnce (double deadlineMs, const std::function<bool()>& done, int maxPolls);
    double now() const;

    const WinMmApi& api;
    HMIDIOUT handle = nullptr;
    std::mutex senderLock;
    juce::Thread* sender = nullptr;   // the thread in sendMessageNow, woken when a buffer is done
    std::shared_ptr<PollClock> clock;
    WinMmLog log;
    std::atomic<bool> gone { false };
    juce::StringArray problems;   // not yet taken (the sending thread's)
    std::vector<juce::uint8> gathered;            // a paced SysEx so far, for a driver that takes them whole
    std::unique_ptr<Piece> piece;                 // reused for every piece
    std::vector<std::unique_ptr<Piece>> heldByDriver;   // never taken back: kept, never freed
};

#endif
