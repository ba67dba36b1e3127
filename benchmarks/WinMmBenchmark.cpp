// The Windows MIDI output's own cost per Code packet (4,700 bytes on the
// wire), on the tests' fake WinMM driver: the port (pieces of 2,048 bytes,
// each waited for on the update's clock, woken by the driver's callback)
// against JUCE 7.0.5's way over the same driver (the whole message in one
// buffer, then Sleep (1) until it is done). The driver finishes a buffer at
// once, or after its bytes at USB-like speed (1 MB/s, on a thread of its
// own, as a real driver's completion comes). Runs under Wine:
//   wine build-windows/bin/winmm-benchmark.exe [packets]
#include <juce_core/juce_core.h>

#include "midi/WinMmOutputPort.h"
#include "tests/support/FakeWinMmDriver.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr int packetBytes = 4700;

juce::MidiMessage codePacket()
{
    std::vector<juce::uint8> payload (packetBytes - 2);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = (juce::uint8) (i % 0x7f);
    return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size());
}

// JUCE 7.0.5's Win32 sendMessageNow for a SysEx, over the same table.
void sendAsJuceDoes (const WinMmApi& api, HMIDIOUT handle, const juce::MidiMessage& message)
{
    MIDIHDR h = {};
    h.lpData = (char*) message.getRawData();
    h.dwBytesRecorded = h.dwBufferLength = (DWORD) message.getRawDataSize();
    if (api.outPrepareHeader (handle, &h, sizeof (MIDIHDR)) != MMSYSERR_NOERROR)
        return;
    if (api.outLongMsg (handle, &h, sizeof (MIDIHDR)) == MMSYSERR_NOERROR)
    {
        while ((static_cast<volatile DWORD&> (h.dwFlags) & MHDR_DONE) == 0)
            Sleep (1);
        for (int count = 500; --count >= 0;)
            if (api.outUnprepareHeader (handle, &h, sizeof (MIDIHDR)) != MIDIERR_STILLPLAYING)
                break;
            else
                Sleep (2);
    }
}

class Sender : public juce::Thread
{
public:
    Sender (std::function<void()> b) : juce::Thread ("benchmark sender"), body (std::move (b)) {}
    void run() override { body(); }
    std::function<void()> body;
};

// Milliseconds per packet of `packets` sends, each on a sender thread as the update's.
double msPerPacket (int packets, const std::function<void()>& sendOne)
{
    double elapsed = 0;
    Sender sender ([&]
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < packets; ++i)
            sendOne();
        elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    });
    sender.startThread();
    sender.waitForThreadToExit (-1);
    return elapsed / packets;
}
} // namespace

int main (int argc, char** argv)
{
    const int packets = argc > 1 ? juce::jmax (1, atoi (argv[1])) : 300;
    const auto message = codePacket();
    // The sender's own share of a packet's time: the wall time less the time
    // the driver held its buffers (from midiOutLongMsg to done).
    std::printf ("| driver | packets | JUCE's way: ms a packet, of which its own | the port: ms a packet, of which its own | the port's own over JUCE's own, ms a packet |\n");
    std::printf ("|---|---|---|---|---|\n");
    for (const double bytesPerMs : { 0.0, 1000.0 })
    {
        FakeWinMmDriver::Options options;
        double juceMs = 0, juceOwnMs = 0, portMs = 0, portOwnMs = 0;
        {
            options.lateMs = bytesPerMs > 0 ? packetBytes / bytesPerMs : 0;   // its one buffer after all the bytes
            FakeWinMmDriver driver (options);
            HMIDIOUT handle = nullptr;
            FakeWinMmDriver::api().outOpen (&handle, 0, 0, 0, CALLBACK_NULL);
            sendAsJuceDoes (FakeWinMmDriver::api(), handle, message);   // warm-up
            const double heldBefore = driver.outputHeldMs();
            juceMs = msPerPacket (packets, [&] { sendAsJuceDoes (FakeWinMmDriver::api(), handle, message); });
            juceOwnMs = juceMs - (driver.outputHeldMs() - heldBefore) / packets;
            FakeWinMmDriver::api().outClose (handle);
        }
        {
            // Each piece after a full piece's bytes (a real driver finishes the
            // short last one sooner; here it only counts against the port).
            options.lateMs = bytesPerMs > 0 ? WinMmOutputPort::maxPieceBytes / bytesPerMs : 0;
            FakeWinMmDriver driver (options);
            auto port = WinMmOutputPort::open (FakeWinMmDriver::api(), 0, PollClock::real(), {});
            port->sendMessageNow (message);
            const double heldBefore = driver.outputHeldMs();
            portMs = msPerPacket (packets, [&] { port->sendMessageNow (message); });
            portOwnMs = portMs - (driver.outputHeldMs() - heldBefore) / packets;
        }
        std::printf ("| %s | %d | %.3f, %.3f | %.3f, %.3f | %+.3f |\n",
                     bytesPerMs > 0 ? "each buffer done after its bytes at 1 MB/s" : "each buffer done at once", packets,
                     juceMs, juceOwnMs, portMs, portOwnMs, portOwnMs - juceOwnMs);
    }
    return 0;
}
