// The Windows MIDI ports (WinMmOutputPort, WinMmInputPort) on a fake WinMM
// driver, alone and under a whole update of the emulated device.
#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#include "emulator/EmulatorMidiSystem.h"
#include "emulator/SimulatedClock.h"
#include "midi/PacedOutputPort.h"
#include "midi/WinMmDeviceSystem.h"
#include "midi/WinMmInputPort.h"
#include "midi/WinMmOutputPort.h"
#include "panel/MainComponent.h"
#include "updatelog/UpdateLog.h"
#include "support/FakeWinMmDriver.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace
{
using Bytes = std::vector<juce::uint8>;

// A SysEx of `size` bytes, F0 to F7, its data bytes counting up.
juce::MidiMessage sysExOf (int size)
{
    Bytes payload ((size_t) juce::jmax (0, size - 2));
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = (juce::uint8) (i % 0x7f);
    return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size());
}

Bytes bytesOf (const juce::MidiMessage& m) { return { m.getRawData(), m.getRawData() + m.getRawDataSize() }; }

Bytes joined (std::initializer_list<juce::MidiMessage> messages)
{
    Bytes all;
    for (const auto& m : messages)
    {
        const auto b = bytesOf (m);
        all.insert (all.end(), b.begin(), b.end());
    }
    return all;
}

// The ports' log lines, kept.
struct LogLines
{
    std::mutex lock;
    juce::StringArray lines;

    WinMmLog sink()
    {
        return [this] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> guard (lock);
            lines.add (line);
        };
    }
    juce::String all()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines.joinIntoString ("\n");
    }
};

// Runs `body` on a JUCE thread of its own (the ports' waits poll the clock
// for such a thread, as for the update's worker); false when it did not end
// within `ceilingMs`.
class BodyThread : public juce::Thread
{
public:
    explicit BodyThread (std::function<void()> b) : juce::Thread ("test sender"), body (std::move (b)) {}
    ~BodyThread() override { stopThread (test::promptlyMs); }
    void run() override { body(); }

private:
    std::function<void()> body;
};

bool runOnThread (std::function<void()> body, int ceilingMs = test::promptlyMs)
{
    BodyThread thread (std::move (body));
    thread.startThread();
    return thread.waitForThreadToExit (ceilingMs);
}

std::unique_ptr<WinMmOutputPort> openOutput (std::shared_ptr<PollClock> clock, LogLines& log)
{
    return WinMmOutputPort::open (FakeWinMmDriver::api(), 0, std::move (clock), log.sink());
}
} // namespace

// Every SysEx goes as long buffers of at most 2,048 bytes (a driver that
// refuses longer ones takes them all), however short the last piece; what
// the driver got, joined, is the message; no header is left prepared.
TEST (WinMmOutput, SendsASysExAsLongBuffersOfAtMost2048Bytes)
{
    for (const int size : { 4, 5, 2047, 2048, 2049, 2050, 4096, 4097, 4702, 6145 })
    {
        SCOPED_TRACE (size);
        FakeWinMmDriver::Options options;
        options.refuseOverBytes = WinMmOutputPort::maxPieceBytes;
        FakeWinMmDriver driver (options);
        LogLines log;
        auto port = openOutput (PollClock::real(), log);
        ASSERT_NE (port, nullptr);

        const auto message = sysExOf (size);
        port->sendMessageNow (message);

        const auto pieces = driver.donePieces();
        EXPECT_EQ ((int) pieces.size(), (size + 2047) / 2048);
        for (const auto& piece : pieces)
            EXPECT_LE ((int) piece.size(), WinMmOutputPort::maxPieceBytes);
        EXPECT_EQ (driver.doneBytes(), bytesOf (message));
        EXPECT_EQ (driver.shortMsgCalls(), 0) << "a short tail goes as a long buffer too";
        EXPECT_EQ (driver.preparedOutputHeaders(), 0);
        EXPECT_EQ (log.all(), "");
    }
}

// The paced output's pieces (data bytes first) are long buffers too, and
// arrive in order and whole.
TEST (WinMmOutput, PacedPiecesArriveWhole)
{
    FakeWinMmDriver driver ({});
    LogLines log;
    auto clock = std::make_shared<SimulatedClock>();
    const auto message = sysExOf (4702);
    ASSERT_TRUE (runOnThread ([&]
    {
        PacedOutputPort paced (openOutput (clock, log), 3000, clock);
        paced.sendMessageNow (message);
        paced.sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    }));
    EXPECT_EQ (driver.doneBytes(), joined ({ message, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }));
    EXPECT_EQ (driver.shortMsgCalls(), 1);
    EXPECT_GE (clock->nowMs(), 4702 * 1000.0 / 3000 - 20) << "paced at 3,000 bytes a second";
}

// A device is listed by its name from the wide-character call, made valid (a
// lone half of a surrogate pair becomes U+FFFD, a pair its character), and
// opened by the identifier listed (the name, for a driver with no interface).
TEST (WinMmDevices, ListsNamesMadeValidAndOpensByThem)
{
    const struct Case { std::vector<WCHAR> wide; const wchar_t* shown; } cases[] = {
        { { L'K', L'4', L'x' }, L"K4x" },
        { { L'K', 0xd83c, 0xdfb9, L'x' }, L"K\U0001F3B9x" },
        { { L'K', 0xd800, L'x' }, L"K\uFFFDx" },
        { { L'K', 0xdc00 }, L"K\uFFFD" },
        { { L'K', 0xd800 }, L"K\uFFFD" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shown));
        FakeWinMmDriver::Options options;
        options.outputWideName = c.wide;
        FakeWinMmDriver driver (options);
        WinMmDeviceSystem midi (FakeWinMmDriver::api(), PollClock::real(), {});
        const auto devices = midi.getOutputDevices();
        ASSERT_EQ (devices.size(), 1);
        EXPECT_EQ (devices[0].name, juce::String (c.shown));
        EXPECT_EQ (devices[0].identifier, devices[0].name);
        EXPECT_NE (midi.openOutput (devices[0].identifier), nullptr);
        EXPECT_EQ (midi.openOutput ("no such device"), nullptr);
    }
}

// Wine's driver makes each buffer a SysEx of its own: there a SysEx goes
// whole, in one buffer, and a paced one is gathered until its last piece.
TEST (WinMmOutput, GivesADriverThatWrapsEachBufferWholeMessages)
{
    FakeWinMmDriver::Options options;
    options.wrapsEachBuffer = true;
    FakeWinMmDriver driver (options);
    LogLines log;
    auto clock = std::make_shared<SimulatedClock>();
    const auto first = sysExOf (4702), second = sysExOf (300);
    ASSERT_TRUE (runOnThread ([&]
    {
        auto port = WinMmOutputPort::open (FakeWinMmDriver::api (true), 0, clock, log.sink());
        port->sendMessageNow (first);
        PacedOutputPort paced (std::move (port), 3000, clock);
        paced.sendMessageNow (second);
    }));
    EXPECT_EQ (driver.donePieces(), (std::vector<Bytes> { bytesOf (first), bytesOf (second) }));
    EXPECT_EQ (log.all(), "");
}

// What each result of midiOutLongMsg does: a busy device is tried again
// within the bound; a refusal costs this message; a device gone ends every
// send on the port (nothing more reaches the driver), as a pulled cable does.
TEST (WinMmOutput, HandlesEveryResultOfTheSend)
{
    enum class Then { sent, notSent, gone };
    const struct Case { MMRESULT result; int times; Then then; const char* logged; } cases[] = {
        { MIDIERR_NOTREADY,      3, Then::sent,    "" },
        { MIDIERR_STILLPLAYING,  3, Then::sent,    "" },
        { MMSYSERR_INVALPARAM,   1, Then::notSent, "MMSYSERR_INVALPARAM" },
        { MMSYSERR_NOMEM,        1, Then::notSent, "MMSYSERR_NOMEM" },
        { MMSYSERR_ERROR,        1, Then::notSent, "MMSYSERR_ERROR" },
        { MMSYSERR_NODRIVER,     1, Then::gone,    "MMSYSERR_NODRIVER" },
        { MMSYSERR_INVALHANDLE,  1, Then::gone,    "MMSYSERR_INVALHANDLE" },
        { MIDIERR_NODEVICE,      1, Then::gone,    "MIDIERR_NODEVICE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (WinMmApi::describe (c.result));
        FakeWinMmDriver::Options options;
        options.longMsgResults.assign ((size_t) c.times, c.result);
        FakeWinMmDriver driver (options);
        LogLines log;
        auto port = openOutput (PollClock::real(), log);
        ASSERT_NE (port, nullptr);

        const auto first = sysExOf (3000), second = sysExOf (100);
        port->sendMessageNow (first);
        const int callsAfterFirst = driver.longMsgCalls();
        port->sendMessageNow (second);

        EXPECT_EQ (driver.preparedOutputHeaders(), 0);
        EXPECT_TRUE (log.all().contains (c.logged)) << log.all();
        switch (c.then)
        {
            case Then::sent:
                EXPECT_EQ (driver.doneBytes(), joined ({ first, second }));
                EXPECT_EQ (log.all(), "");
                break;
            case Then::notSent:
                EXPECT_EQ (driver.doneBytes(), bytesOf (second)) << "the refused message is not sent on; the next one is";
                EXPECT_TRUE (log.all().contains ("not sent")) << log.all();
                EXPECT_FALSE (port->isGone());
                break;
            case Then::gone:
                EXPECT_TRUE (port->isGone());
                EXPECT_TRUE (driver.doneBytes().empty());
                EXPECT_EQ (driver.longMsgCalls(), callsAfterFirst) << "nothing more is handed to a device gone";
                EXPECT_TRUE (log.all().contains ("went away")) << log.all();
                break;
        }
    }
}

// A piece the driver finishes within its bound is waited for, however late;
// one it never finishes is taken back at the bound (on the update's clock),
// the message counts as not sent, and the next message goes as usual.
TEST (WinMmOutput, WaitsForAPieceUntilItsBoundAndThenTakesItBack)
{
    const double bound = WinMmOutputPort::boundMs (2048);
    const double lastPieceBound = WinMmOutputPort::boundMs (4702 - 2 * 2048);   // the shortest piece's
    const struct Case { double lateMs; bool stuck; } cases[] = {
        { 0, false }, { 300, false }, { lastPieceBound - 5, false }, { 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lateMs) + (c.stuck ? " stuck" : ""));
        auto clock = std::make_shared<SimulatedClock>();
        FakeWinMmDriver::Options options;
        options.clock = clock;
        options.lateMs = c.lateMs;
        if (c.stuck)
            options.stuck = [] (int piece, int) { return piece == 1; };   // the first message's second piece
        FakeWinMmDriver driver (options);
        LogLines log;
        auto port = openOutput (clock, log);
        const auto first = sysExOf (4702), second = sysExOf (4702);
        double firstEndedMs = 0;
        ASSERT_TRUE (runOnThread ([&]
        {
            port->sendMessageNow (first);
            firstEndedMs = clock->nowMs();
            port->sendMessageNow (second);
        }));

        EXPECT_EQ (driver.preparedOutputHeaders(), 0);
        if (! c.stuck)
        {
            EXPECT_EQ (driver.doneBytes(), joined ({ first, second }));
            EXPECT_EQ (driver.outputResets(), 0);
            EXPECT_EQ (log.all(), "");
            continue;
        }
        EXPECT_GE (firstEndedMs, bound) << "the whole bound was waited";
        EXPECT_GE (driver.outputResets(), 1) << "taken back with midiOutReset";
        EXPECT_EQ (driver.longMsgCalls(), 2 + 3) << "nothing more of the first message went";
        const auto done = driver.donePieces();
        ASSERT_EQ (done.size(), 4u);
        const auto firstBytes = bytesOf (first), all = driver.doneBytes();
        EXPECT_EQ (done[0], Bytes (firstBytes.begin(), firstBytes.begin() + 2048));
        EXPECT_EQ (Bytes (all.begin() + 2048, all.end()), bytesOf (second));
        EXPECT_TRUE (log.all().contains ("was not done by the driver within")) << log.all();
        EXPECT_TRUE (log.all().contains ("counts as not sent")) << log.all();
    }
}

// A driver that keeps a buffer even through a reset: that buffer is never
// used again (nor freed); the next piece goes in another.
TEST (WinMmOutput, ABufferTheDriverKeepsIsNeverReused)
{
    auto clock = std::make_shared<SimulatedClock>();
    FakeWinMmDriver::Options options;
    options.clock = clock;
    options.stuck = [] (int piece, int) { return piece == 0; };
    options.resetReturnsBuffers = false;
    FakeWinMmDriver driver (options);
    LogLines log;
    auto port = openOutput (clock, log);
    const auto second = sysExOf (100);
    ASSERT_TRUE (runOnThread ([&]
    {
        port->sendMessageNow (sysExOf (100));
        port->sendMessageNow (second);
    }));
    const auto addresses = driver.outputBufferAddresses();
    ASSERT_EQ (addresses.size(), 2u);
    EXPECT_NE (addresses[0], addresses[1]);
    EXPECT_EQ (driver.doneBytes(), bytesOf (second));
    EXPECT_TRUE (log.all().contains ("it is kept")) << log.all();
}

// The sending thread asked to exit during a stuck send: the send ends at
// once, its buffer taken back, nothing more sent.
TEST (WinMmOutput, ExitDuringAStuckSendEndsIt)
{
    FakeWinMmDriver::Options options;
    options.stuck = [] (int, int) { return true; };
    FakeWinMmDriver driver (options);
    LogLines log;
    auto port = openOutput (PollClock::real(), log);
    BodyThread sender ([&] { port->sendMessageNow (sysExOf (4702)); });
    sender.startThread();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return driver.longMsgCalls() == 1; }));
    sender.signalThreadShouldExit();
    EXPECT_TRUE (sender.waitForThreadToExit (test::promptlyMs));
    EXPECT_EQ (driver.longMsgCalls(), 1);
    EXPECT_GE (driver.outputResets(), 1);
    EXPECT_EQ (driver.preparedOutputHeaders(), 0);
    port.reset();
    EXPECT_FALSE (driver.outputOpen()) << "closed, nothing left in the driver";
}

//==============================================================================
namespace
{
struct Received : MidiInputPort::Callback
{
    std::mutex lock;
    std::vector<Bytes> messages;

    void handleIncomingMidiMessage (MidiInputPort*, const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        messages.push_back (bytesOf (m));
    }
    std::vector<Bytes> get()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return messages;
    }
};
} // namespace

// A reply written over several buffers by the driver's thread reaches the
// receiver once, whole; every buffer goes back to the driver, never from
// inside its callback.
TEST (WinMmInput, JoinsAReplySplitOverBuffers)
{
    const auto reply = bytesOf (sysExOf (300));
    for (const int fill : { 1, 5, 64, 299, 300, 4096 })
    {
        SCOPED_TRACE (fill);
        FakeWinMmDriver::Options options;
        options.inputBufferFill = fill;
        FakeWinMmDriver driver (options);
        LogLines log;
        Received received;
        {
            auto port = WinMmInputPort::open (FakeWinMmDriver::api(), 0, received, log.sink());
            ASSERT_NE (port, nullptr);
            port->start();
            driver.deliver (reply);
            driver.deliver (bytesOf (sysExOf (6)));
            driver.settle();
            ASSERT_EQ (driver.buffersAddedInCallback(), 0) << "never from inside the driver's callback";
            ASSERT_TRUE (test::runMessageLoopUntil ([&] { return received.get().size() == 2; }));
            ASSERT_TRUE (test::runMessageLoopUntil ([&] { return driver.buffersQueued() == WinMmInputPort::bufferCount; }));
        }
        EXPECT_EQ (received.get(), (std::vector<Bytes> { reply, bytesOf (sysExOf (6)) }));
        EXPECT_EQ (log.all(), "");
    }
}

// Input errors are counted and logged, and a broken SysEx never joins the
// next; MIM_CLOSE from the driver is the device gone.
TEST (WinMmInput, CountsErrorsAndSeesTheDeviceGo)
{
    FakeWinMmDriver::Options options;
    options.inputBufferFill = 4;
    FakeWinMmDriver driver (options);
    LogLines log;
    Received received;
    auto port = WinMmInputPort::open (FakeWinMmDriver::api(), 0, received, log.sink());
    port->start();
    driver.deliver ({ 0xf0, 0x41, 0x10, 0x20, 0x30 });   // cut off by the error that follows
    driver.reportLongError();
    driver.reportError();
    const auto reply = bytesOf (sysExOf (20));
    driver.deliver (reply);
    driver.settle();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return received.get().size() == 1 && port->errorCount() == 2; }));
    EXPECT_EQ (received.get()[0], reply);
    EXPECT_TRUE (log.all().contains ("MIM_LONGERROR")) << log.all();
    EXPECT_TRUE (log.all().contains ("MIM_ERROR")) << log.all();

    EXPECT_FALSE (port->isGone());
    driver.goAway();
    driver.settle();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return port->isGone(); }));
    EXPECT_TRUE (log.all().contains ("went away")) << log.all();
}

// Teardown in WinMM's order, with no buffer unprepared while the driver holds it.
TEST (WinMmInput, TearsDownInWinMmsOrder)
{
    FakeWinMmDriver driver ({});
    LogLines log;
    Received received;
    auto port = WinMmInputPort::open (FakeWinMmDriver::api(), 0, received, log.sink());
    port->start();
    driver.deliver (bytesOf (sysExOf (10)));
    driver.settle();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return received.get().size() == 1; }));
    port.reset();

    std::vector<juce::String> expected { "open", "start", "stop", "reset" };
    expected.insert (expected.end(), (size_t) WinMmInputPort::bufferCount, "unprepare");
    expected.push_back ("close");
    EXPECT_EQ (driver.inputCalls(), expected);
    EXPECT_EQ (driver.buffersUnpreparedInQueue(), 0);
    EXPECT_EQ (log.all(), "");
}

//==============================================================================
namespace
{
// A whole update of the shipped images through the fake driver to the
// emulated device.
struct WinMmUpdateFixture : ::testing::Test
{
    test::TempFolder folder;
    std::shared_ptr<DeviceEmulator> device;
    std::shared_ptr<EmulatorMidiSystem> emulator;
    std::unique_ptr<FakeWinMmDriver> driver;
    LogLines log;
    std::shared_ptr<test::RecordingAlerts> alerts = std::make_shared<test::RecordingAlerts>();
    std::unique_ptr<MainComponent> panel;
    std::shared_ptr<SimulatedClock> clock;
    test::TempFolder logs;
    std::shared_ptr<UpdateLog> updateLog;

    void SetUp() override { folder.copyShippedImages(); }
    void TearDown() override
    {
        panel.reset();
        driver.reset();
        emulator.reset();
    }

    // `options.clock` set: the update and the device on simulated time.
    void start (FakeWinMmDriver::Options options, bool strict = true)
    {
        DeviceEmulator::Options deviceOptions;
        deviceOptions.strict = strict;
        device = std::make_shared<DeviceEmulator> (deviceOptions);
        clock = options.clock;
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.clock = clock;
        emulator = std::make_shared<EmulatorMidiSystem> (device, midiOptions);
        driver = std::make_unique<FakeWinMmDriver> (options, emulator);

        std::shared_ptr<PollClock> updateClock = clock != nullptr ? std::shared_ptr<PollClock> (clock) : PollClock::real();
        auto midi = std::make_shared<WinMmDeviceSystem> (FakeWinMmDriver::api(), updateClock, log.sink());
        auto services = test::makeServices (midi, folder.get(), alerts);
        services.clock = updateClock;
        updateLog = std::make_shared<UpdateLog> (logs.get());
        services.updateListeners.push_back (updateLog);
        panel = std::make_unique<MainComponent> (services);
        ASSERT_TRUE (panel->allImagesLoaded());
        dynamic_cast<juce::Button*> (test::findChild (*panel, UpdateTexts::executeButton))->triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return panel->isThreadRunning() || ! alerts->boxes().empty(); }));
    }

    bool waitForEnd() { return test::runMessageLoopUntil ([this] { return ! panel->isThreadRunning(); }, test::wholeUpdateMs); }

    // The update log's lines that say a send was not made.
    juce::StringArray notSentLines()
    {
        panel.reset();   // the log is whole once the panel is gone
        updateLog.reset();
        juce::StringArray lines, found;
        for (const auto& file : logs.get().findChildFiles (juce::File::findFiles, false, "update-*.log"))
            lines.addLines (file.loadFileAsString());
        for (const auto& line : lines)
            if (line.contains ("not sent: "))
                found.add (line);
        return found;
    }

    int codePacketsReceived()
    {
        int count = 0;
        for (const auto& r : device->getLog())
            count += r.kind == FaultScript::RequestKind::code ? 1 : 0;
        return count;
    }
};

bool isCodePacketPiece (int, int bytes) { return bytes > 1000; }
} // namespace

// Late buffers, on simulated and on real time: the update completes, every
// packet once, the flash right.
TEST_F (WinMmUpdateFixture, CompletesWithLateBuffers)
{
    for (const bool simulated : { true, false })
    {
        SCOPED_TRACE (simulated ? "simulated time" : "real time");
        FakeWinMmDriver::Options options;
        options.clock = simulated ? std::make_shared<SimulatedClock>() : nullptr;
        options.lateMs = simulated ? 400 : 2;
        options.inputBufferFill = 7;
        options.refuseOverBytes = WinMmOutputPort::maxPieceBytes;
        start (options);
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
        EXPECT_EQ (test::firstWrongRegion (device->getFlash()), nullptr);
        EXPECT_TRUE (notSentLines().isEmpty());
        std::set<std::uint32_t> codeAddresses;
        for (const auto& r : device->getLog())
        {
            if (r.kind == FaultScript::RequestKind::code)
            {
                EXPECT_TRUE (codeAddresses.insert (r.address).second) << "every packet once: " << r.address;
            }
        }
        EXPECT_EQ (log.all(), "");
        TearDown();
        alerts = std::make_shared<test::RecordingAlerts>();
    }
}

// A driver stuck on every Code packet: each send is a lost packet, resent,
// and after the seventh the update ends with its time-out; a driver that
// goes away in the middle of a Code packet ends it as a pulled cable does.
TEST_F (WinMmUpdateFixture, AStuckOrVanishedDriverEndsInTheTimeOut)
{
    for (const bool stuck : { true, false })
    {
        SCOPED_TRACE (stuck ? "stuck" : "gone");
        FakeWinMmDriver::Options options;
        options.clock = std::make_shared<SimulatedClock>();
        if (stuck)
            options.stuck = isCodePacketPiece;
        else
            options.goneAtPiece = 40;
        start (options);
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::timeOut[3]));
        if (stuck)
        {
            EXPECT_EQ (codePacketsReceived(), 0);
            EXPECT_EQ (driver->outputResets(), 7) << "seven sends, each taken back";
            EXPECT_EQ (log.lines.size(), 7) << log.all();
            const auto logged = notSentLines();
            EXPECT_EQ (logged.size(), 7) << "in the update log, each with its reason: " << logged.joinIntoString ("\n");
            for (const auto& line : logged)
                EXPECT_TRUE (line.contains ("was not done by the driver within")) << line;
        }
        else
        {
            EXPECT_TRUE (log.all().contains ("went away")) << log.all();
        }
        TearDown();
        alerts = std::make_shared<test::RecordingAlerts>();
        log.lines.clear();
    }
}

// Quitting while the driver holds a Code packet: the worker ends by itself.
TEST_F (WinMmUpdateFixture, QuittingDuringAStuckSendEndsCleanly)
{
    FakeWinMmDriver::Options options;
    options.stuck = isCodePacketPiece;
    start (options);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return driver->outputResets() == 0 && driver->longMsgCalls() > 0
                                                         && device->getLog().size() >= 3 && panel->isThreadRunning()
                                                         && driver->preparedOutputHeaders() == 1; }));
    const auto before = juce::Time::getMillisecondCounter();
    panel.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, test::stopTimeoutMs) << "ended by itself, not killed";
    EXPECT_GE (driver->outputResets(), 1);
    EXPECT_EQ (driver->preparedOutputHeaders(), 0);
    EXPECT_FALSE (driver->outputOpen());
    EXPECT_TRUE (alerts->boxes().empty());
}

#endif
