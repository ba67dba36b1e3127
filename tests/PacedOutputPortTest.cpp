// The paced output on a clock of its own whose polls wake late, as real ones
// do (a poll lasts 1 ms or more).
#include "midi/PacedOutputPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Each poll moves the time on by `pollMs`, however short the wait asked for.
class LateWakingClock : public PollClock
{
public:
    explicit LateWakingClock (double pollMs) : pollMs (pollMs) {}
    double nowMs() override { return now; }
    int poll (juce::Thread&, const std::function<bool()>&, int) override
    {
        now += pollMs;
        return 1;
    }

private:
    double pollMs, now = 0;
};

// What the output was handed: each piece's size and when.
struct Piece { int bytes; double atMs; };
class RecordingOutput : public MidiOutputPort
{
public:
    RecordingOutput (std::vector<Piece>& pieces, PollClock& clock) : pieces (pieces), clock (clock) {}
    void sendMessageNow (const juce::MidiMessage& message) override { pieces.push_back ({ message.getRawDataSize(), clock.nowMs() }); }

private:
    std::vector<Piece>& pieces;
    PollClock& clock;
};

// Runs `body` on a JUCE thread of its own (the pacer waits on the sending
// thread's polls) and waits for its end. Not juce::Thread::launch: its thread
// deletes itself while startThread() may still hold the thread's lock
// (ThreadSanitizer: "destroy of a locked mutex", JUCE 7.0.5).
bool runOnAThreadOfItsOwn (std::function<void()> body)
{
    struct Sender : juce::Thread
    {
        explicit Sender (std::function<void()> b) : Thread ("sender"), body (std::move (b)) {}
        void run() override { body(); }
        std::function<void()> body;
    } sender (std::move (body));
    sender.startThread();
    return sender.waitForThreadToExit (60000);
}

// Sends `messages` through the paced output and returns what the output was
// handed.
std::vector<Piece> sendPaced (int rate, double pollMs, const std::vector<juce::MidiMessage>& messages)
{
    auto clock = std::make_shared<LateWakingClock> (pollMs);
    std::vector<Piece> pieces;
    PacedOutputPort port (std::make_unique<RecordingOutput> (pieces, *clock), rate, clock);
    EXPECT_TRUE (runOnAThreadOfItsOwn ([&]
    {
        for (const auto& message : messages)
            port.sendMessageNow (message);
    }));
    return pieces;
}

juce::MidiMessage sysEx (int payloadBytes)
{
    std::vector<juce::uint8> payload ((size_t) payloadBytes, 0x11);
    return juce::MidiMessage::createSysExMessage (payload.data(), payloadBytes);
}
} // namespace

// A long message in pieces at the rate: never faster than the rate by more
// than one piece at any moment, and no slower than the rate by more than one
// poll in all, whether the polls wake on time or 0.9 ms late (a pace lost at
// every piece would cost the whole message's length in late wake-ups).
TEST (PacedOutputPort, KeepsItsRateHoweverLateThePollsWake)
{
    constexpr int rate = 3000;
    for (const double pollMs : { 1.0, 1.9 })
    {
        SCOPED_TRACE ("polls of " + juce::String (pollMs) + " ms");
        const auto message = sysEx (4700 - 2);
        const auto pieces = sendPaced (rate, pollMs, { message });
        ASSERT_GT (pieces.size(), 100u);
        int handed = 0;
        for (const auto& piece : pieces)
        {
            EXPECT_LE (handed, rate * piece.atMs / 1000.0 + PacedOutputPort::pieceBytes) << "ahead of the rate at " << piece.atMs << " ms";
            handed += piece.bytes;
        }
        EXPECT_EQ (handed, message.getRawDataSize());
        const double last = pieces.back().atMs;
        const double due = (handed - pieces.back().bytes) * 1000.0 / rate;
        EXPECT_LE (last, due + pollMs) << "behind the rate";
    }
}

// Rate 0: every message whole, as it comes; a rate set later paces the next message.
TEST (PacedOutputPort, UnpacedUntilARateIsSet)
{
    auto clock = std::make_shared<LateWakingClock> (1.0);
    std::vector<Piece> pieces;
    PacedOutputPort port (std::make_unique<RecordingOutput> (pieces, *clock), 0, clock);
    ASSERT_TRUE (runOnAThreadOfItsOwn ([&]
    {
        port.sendMessageNow (sysEx (4698));
        port.setBytesPerSecond (3000);
        port.sendMessageNow (sysEx (4698));
    }));
    ASSERT_GT (pieces.size(), 2u);
    EXPECT_EQ (pieces[0].bytes, 4700);
    EXPECT_EQ (pieces[0].atMs, 0.0);
    EXPECT_LE (pieces[1].bytes, PacedOutputPort::pieceBytes);
    EXPECT_GT (pieces.back().atMs, 1000.0) << "4,700 bytes at 3,000 a second take over 1.5 s";
}
