#include "codec/SysExRequests.h"
#include "device/DeviceFirmData.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/SimulatedClock.h"
#include "panel/MainComponent.h"
#include "resources/ResourceFolder.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace
{
using Kind = FaultScript::RequestKind;
using Bytes = std::vector<std::uint8_t>;

struct Region { const char* image; std::uint32_t address, size; };

const Region writtenRegions[] = {
    { "FS",        DeviceFirmData::getFsRomDataAddress(),       DeviceFirmData::getFsRomDataSize() },
    { "MAIN_INFO", DeviceFirmData::getMainInfoRomDataAddress(), DeviceFirmData::getMainInfoRomDataSize() },
    { "Preset",    DeviceFirmData::getPresetRomDataAddress(),   DeviceFirmData::getPresetRomDataSize() },
    { "Main",      DeviceFirmData::getMainRomDataAddress(),     DeviceFirmData::getMainRomDataSize() },
};

using test::shippedImage;

// The request sequence of a whole update, as (kind, address, length) per request.
struct Expected { Kind kind; std::uint32_t address, length; };

std::vector<Expected> wholeUpdateSequence()
{
    std::vector<Expected> sequence { { Kind::identity, 0, 0 }, { Kind::updateMode, 0, 0 } };
    const auto erase = [&] (std::uint32_t a, std::uint32_t s) { sequence.push_back ({ Kind::erase, a, s }); };
    const auto write = [&] (const Region& r)
    {
        const auto length = (std::uint32_t) shippedImage (r.image).size();
        std::uint32_t offset = 0;
        do
        {
            const auto chunk = std::min<std::uint32_t> (4096, length - offset);
            sequence.push_back ({ Kind::code, r.address + offset, chunk });
            offset += chunk;
        } while (offset < length);
    };

    erase (DeviceFirmData::getMainRomDataAddress(), DeviceFirmData::getMainRomDataSize());
    erase (DeviceFirmData::getFsRomDataAddress(), DeviceFirmData::getFsRomDataSize());
    write (writtenRegions[0]);
    erase (DeviceFirmData::getMainInfoRomDataAddress(), DeviceFirmData::getMainInfoRomDataSize());
    write (writtenRegions[1]);
    erase (DeviceFirmData::getPresetRomDataAddress(), DeviceFirmData::getPresetRomDataSize());
    write (writtenRegions[2]);
    write (writtenRegions[3]);
    sequence.push_back ({ Kind::completion, 0, 0 });
    return sequence;
}

// A panel wired to the emulated device through the MIDI seam.
struct UpdateFixture : ::testing::Test
{
    test::TempFolder folder;
    std::shared_ptr<DeviceEmulator> device;
    std::shared_ptr<EmulatorMidiSystem> midi;
    std::shared_ptr<test::RecordingAlerts> alerts = std::make_shared<test::RecordingAlerts>();
    std::unique_ptr<MainComponent> panel;
    std::shared_ptr<SimulatedClock> clock;   // with Setup::simulatedTime

    struct Setup
    {
        const char* faults = "";
        std::uint32_t identity = 0x6E;
        bool inUpdateMode = true;
        bool strict = false;        // the device refuses to rewrite written flash
        bool synchronous = false;   // replies from inside the send call
        bool simulatedTime = false; // the waits and the device's replies on a simulated clock
        int replyDelayMs = 0;
        PanelServices::PollLimits polls {};
        bool neverShown = false;   // as the command line's panels
        std::shared_ptr<UpdateListener> listener;
    };

    void SetUp() override { folder.copyShippedImages(); }

    void TearDown() override
    {
        panel.reset();
        midi.reset();
    }

    void start (const Setup& setup)
    {
        DeviceEmulator::Options options;
        options.identity = setup.identity;
        options.inUpdateMode = setup.inUpdateMode;
        options.strict = setup.strict;
        juce::String error;
        ASSERT_TRUE (FaultScript::parse (setup.faults, options.faults, error)) << error;
        device = std::make_shared<DeviceEmulator> (options);

        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = setup.synchronous;
        midiOptions.replyDelayMs = setup.replyDelayMs;
        clock = setup.simulatedTime ? std::make_shared<SimulatedClock>() : nullptr;
        midiOptions.clock = clock;
        midi = std::make_shared<EmulatorMidiSystem> (device, midiOptions);

        auto services = test::makeServices (midi, folder.get(), alerts);
        services.pollLimits = setup.polls;
        if (clock != nullptr)
            services.clock = clock;
        services.neverShown = setup.neverShown;
        if (setup.listener != nullptr)
            services.updateListeners.push_back (setup.listener);
        panel = std::make_unique<MainComponent> (services);
        ASSERT_TRUE (panel->allImagesLoaded());

        button (UpdateTexts::executeButton).triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return panel->isThreadRunning() || ! alerts->boxes().empty(); }));
    }

    bool waitForEnd (int timeoutMs = test::wholeUpdateMs)
    {
        return test::runMessageLoopUntil ([this] { return ! panel->isThreadRunning(); }, timeoutMs)
            && test::runMessageLoopUntil ([this] { return button (UpdateTexts::exitButton).isEnabled(); });
    }

    // Waits until the device has received `count` requests.
    bool waitForRequests (size_t count, int timeoutMs = test::promptlyMs)
    {
        return test::runMessageLoopUntil ([&] { return device->getLog().size() >= count; }, timeoutMs);
    }

    juce::Button& button (const char* text) { return *dynamic_cast<juce::Button*> (test::findChild (*panel, text)); }

    juce::String counterText()
    {
        for (auto* child : panel->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().contains ("/"))
                return label->getText();
        return {};
    }

    void expectFinishedControls()
    {
        EXPECT_TRUE (button (UpdateTexts::exitButton).isEnabled());
        EXPECT_FALSE (button (UpdateTexts::executeButton).isEnabled());
        EXPECT_FALSE (button (UpdateTexts::rescanButton).isEnabled());
        for (const char* list : { "Input Device", "Output Device" })
            EXPECT_FALSE (test::findChild (*panel, list)->isEnabled()) << list;
    }

    const char* firstWrongRegion() { return test::firstWrongRegion (device->getFlash()); }

    std::vector<Kind> loggedKinds()
    {
        std::vector<Kind> kinds;
        for (const auto& r : device->getLog())
            kinds.push_back (r.kind);
        return kinds;
    }
};

// Fast settings for failure tests: replies arrive inside the send call, waits are short.
UpdateFixture::Setup quick (const char* faults)
{
    UpdateFixture::Setup setup;
    setup.faults = faults;
    setup.synchronous = true;
    setup.polls = { 30, 30, 0.0 };   // no share for the cable: the emulated device has none
    return setup;
}
} // namespace

TEST_F (UpdateFixture, WholeUpdateWritesEveryImageAndNothingElse)
{
    start ({});
    ASSERT_TRUE (waitForEnd());

    // Exactly the documented sequence of requests.
    const auto expected = wholeUpdateSequence();
    const auto log = device->getLog();
    ASSERT_EQ (log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (log[i].kind, expected[i].kind);
        EXPECT_EQ (log[i].address, expected[i].address);
        EXPECT_EQ (log[i].length, expected[i].length);
        EXPECT_EQ (log[i].status, 0);
    }
    EXPECT_EQ (log[1].bytes, (Bytes { 0xF0, 0x52, 0x00, 0x6E, 0x01, 0xF7 }));

    // The flash: each image at its region start, the rest of the region erased,
    // everything outside the written regions as it was.
    const auto flash = device->getFlash();
    std::vector<bool> written (flash.size());
    for (const auto& r : writtenRegions)
    {
        SCOPED_TRACE (r.image);
        const auto image = shippedImage (r.image);
        EXPECT_TRUE (std::equal (image.begin(), image.end(), flash.begin() + r.address));
        EXPECT_TRUE (std::all_of (flash.begin() + r.address + (long) image.size(), flash.begin() + r.address + r.size,
                                  [] (std::uint8_t b) { return b == 0xFF; }));
        std::fill_n (written.begin() + r.address, r.size, true);
    }
    for (std::uint32_t a = 0; a < flash.size(); ++a)
    {
        if (! written[a])
        {
            ASSERT_EQ (flash[a], DeviceEmulator::initialFlashByte (a)) << "address " << a;
        }
    }

    // Progress reached exactly 1.0 with the last packet; one success box.
    EXPECT_EQ (panel->getProgress(), 1.0);
    const auto total = juce::String (test::shippedImagesTotal());
    EXPECT_EQ (counterText(), total + "/" + total);
    ASSERT_EQ (alerts->boxes().size(), 1u);
    EXPECT_EQ (alerts->boxes()[0].message, UpdateTexts::completed);
    EXPECT_EQ (alerts->boxes()[0].title, juce::String());
    EXPECT_EQ (alerts->boxes()[0].icon, juce::MessageBoxIconType::InfoIcon);
    expectFinishedControls();
}

TEST_F (UpdateFixture, SecondAcceptedModelIsAddressedByItsOwnByte)
{
    Setup setup;
    setup.identity = 0x6D;
    setup.synchronous = true;
    start (setup);
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (panel->getDeviceId(), 0x6D);
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
    for (const auto& r : device->getLog())
    {
        if (r.kind != Kind::identity)
        {
            ASSERT_EQ (r.bytes[3], 0x6D);
        }
    }
}

// Every failure ends the update with exactly one box, sends nothing afterwards
// and leaves only Exit enabled.
TEST_F (UpdateFixture, EveryFailureShowsItsOneBoxAndStops)
{
    struct Case
    {
        const char* what;
        Setup setup;
        const char* box;
        Kind lastRequest;   // the failing request, the last one the device receives
    };

    const auto notInUpdateMode = [] { auto s = quick (""); s.inUpdateMode = false; return s; }();
    const auto unknownDevice = [] { auto s = quick (""); s.identity = 0x0100006E; return s; }();

    const Case cases[] = {
        { "identity unanswered",        quick ("drop:identity#1"),          UpdateTexts::timeOut[0],                Kind::identity },
        { "identity not in the table",  unknownDevice,                      UpdateTexts::illegalDevice,             Kind::identity },
        { "identity from another input", quick ("other-input:identity#1"),  UpdateTexts::timeOut[0],                Kind::identity },
        { "update mode unanswered",     quick ("drop:update-mode#1"),       UpdateTexts::timeOut[1],                Kind::updateMode },
        { "not in update mode",         notInUpdateMode,                    UpdateTexts::notInUpdateMode,           Kind::updateMode },
        { "update mode status 255",     quick ("status:update-mode#1=255"), UpdateTexts::transferError,             Kind::updateMode },
        { "update mode status 100",     quick ("status:update-mode#1=100"), UpdateTexts::transferError,             Kind::updateMode },
        { "Main erase unanswered",      quick ("drop:erase#1"),             UpdateTexts::timeOut[2],                Kind::erase },
        { "Main erase status 11",       quick ("status:erase#1=11"),        UpdateTexts::transferError,             Kind::erase },
        { "MainInfo erase status 255",  quick ("status:erase#3=255"),       UpdateTexts::transferError,             Kind::erase },
        { "code packet unanswered 7x",  quick ("drop:code#1x7"),            UpdateTexts::timeOut[3],                Kind::code },
        { "code packet status 11",      quick ("status:code#5=11"),         UpdateTexts::transferError,             Kind::code },
        { "code packet status 255",     quick ("status:code#2=255"),        UpdateTexts::transferError,             Kind::code },
        { "completion unanswered",      quick ("drop:completion#1"),        UpdateTexts::timeOut[4],                Kind::completion },
        { "completion status 11",       quick ("status:completion#1=11"),   UpdateTexts::transferError,             Kind::completion },
        { "completion status 255",      quick ("status:completion#1=255"),  UpdateTexts::transferError,             Kind::completion },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        alerts = std::make_shared<test::RecordingAlerts>();
        start (c.setup);
        ASSERT_TRUE (waitForEnd());

        EXPECT_EQ (alerts->messages(), juce::StringArray (c.box));
        EXPECT_EQ (alerts->boxes()[0].title, UpdateTexts::errorTitle);
        EXPECT_EQ (alerts->boxes()[0].icon, juce::MessageBoxIconType::WarningIcon);
        const auto kinds = loggedKinds();
        EXPECT_EQ (kinds.back(), c.lastRequest) << "nothing is sent after the failure";
        EXPECT_EQ (std::count (kinds.begin(), kinds.end(), Kind::completion), c.lastRequest == Kind::completion ? 1 : 0);
        expectFinishedControls();
        TearDown();
    }
}

TEST_F (UpdateFixture, CodePacketFailureNeverResendsAndKeepsTheRestUntouched)
{
    // A failure while writing Preset (step 7): Main was erased in step 1 and is
    // never written; no resend follows a status, only timeouts are retried.
    const int presetFirstPacket = 74 + 1 + 1;   // FS packets, MAIN_INFO packet, then Preset's first
    start (quick (juce::String ("status:code#" + juce::String (presetFirstPacket) + "=33").toRawUTF8()));
    ASSERT_TRUE (waitForEnd());

    const auto log = device->getLog();
    EXPECT_EQ (log.back().kind, Kind::code);
    EXPECT_EQ (log.back().address, DeviceFirmData::getPresetRomDataAddress());
    const auto codeSends = std::count_if (log.begin(), log.end(), [] (const auto& r) { return r.kind == Kind::code; });
    EXPECT_EQ (codeSends, presetFirstPacket);

    const auto flash = device->getFlash();
    const auto mainStart = flash.begin() + DeviceFirmData::getMainRomDataAddress();
    EXPECT_TRUE (std::all_of (mainStart, mainStart + DeviceFirmData::getMainRomDataSize(), [] (auto b) { return b == 0xFF; }))
        << "Main stays erased";

    // Progress moved with acknowledged packets only: FS and MAIN_INFO.
    const int acknowledged = (int) (shippedImage ("FS").size() + shippedImage ("MAIN_INFO").size());
    EXPECT_EQ (panel->getProgress(), (double) acknowledged / (double) test::shippedImagesTotal());
    EXPECT_EQ (counterText(), juce::String (acknowledged) + "/" + juce::String (test::shippedImagesTotal()));
}

TEST_F (UpdateFixture, ErasesLeaveTheProgressAlone)
{
    start (quick ("status:erase#2=255"));   // fails on the Fs erase, before any packet
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (panel->getProgress(), 0.0);
    EXPECT_EQ (counterText(), "0/" + juce::String (test::shippedImagesTotal()));
}

// The whole retry cycle, on simulated time: six lost replies, then an
// answer. The seven sends are byte-identical, each waited for as long as a Code
// packet's polls at least, and the update goes on to the end.
TEST_F (UpdateFixture, PacketAcknowledgedOnTheSeventhSendCompletes)
{
    Setup setup;
    setup.faults = "drop:code#3x6";
    setup.simulatedTime = true;
    start (setup);
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
    EXPECT_EQ (firstWrongRegion(), nullptr);
    const PanelServices::PollLimits limits;
    EXPECT_GE (clock->nowMs(), (limits.codePacketSends - 1) * (double) limits.codePacket)
        << "six waits of at least a Code packet's polls";

    std::vector<Bytes> codeSends;
    for (const auto& r : device->getLog())
        if (r.kind == Kind::code)
            codeSends.push_back (r.bytes);
    ASSERT_GE (codeSends.size(), 9u);
    for (size_t i = 3; i < 9; ++i)
        EXPECT_EQ (codeSends[i], codeSends[2]) << "send " << i - 1 << " of the third packet";
    EXPECT_NE (codeSends[9], codeSends[2]);
}

TEST_F (UpdateFixture, SevenLostRepliesTimeOutAfterSevenWaits)
{
    Setup setup;
    setup.faults = "drop:code#2x7";
    setup.simulatedTime = true;
    start (setup);
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::timeOut[3]));
    const double fullPacketWait = setup.polls.forRequest (setup.polls.codePacket, SysExRequests::codePacketWireBytes (4096));
    EXPECT_GE (clock->nowMs(), 7 * fullPacketWait) << "seven whole waits";
    const auto kinds = loggedKinds();
    EXPECT_EQ (std::count (kinds.begin(), kinds.end(), Kind::code), 8) << "one packet, then seven sends of the second";
}

// Status replies carry no sequence number. A reply that comes after its
// packet's wait, when the resend is already out, must not be taken for the
// next packet's: the updater would run one reply ahead of the device, and a
// packet lost later would go unnoticed under "completed". Replies leave the
// device in the order of its requests; simulated time.
TEST_F (UpdateFixture, LateRepliesNeverAcknowledgeALaterPacket)
{
    // A full packet's wait is 4,008 polls: a reply 4.5 s late comes after it.
    struct Case { const char* what; const char* faults; bool strict; };
    const Case cases[] = {
        { "late reply, the resend's reply later still, the next packet lost",
          "delay:code#5=4500, delay:code#6=4200, lose:code#7", false },
        { "late reply, the resend's reply right behind it, the next packet lost",
          "delay:code#5=4500, lose:code#7", false },
        { "late reply, the resend lost, the next packet lost",
          "delay:code#5=4500, lose:code#6, lose:code#7", false },
        { "late reply from a strict device that refuses the resend with 255",
          "delay:code#5=4500", true },
        { "late reply from a strict device, the resend's reply later still",
          "delay:code#5=4500, delay:code#6=4200", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        alerts = std::make_shared<test::RecordingAlerts>();
        Setup setup;
        setup.faults = c.faults;
        setup.strict = c.strict;
        setup.simulatedTime = true;
        start (setup);
        ASSERT_TRUE (waitForEnd());

        EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
        EXPECT_EQ (firstWrongRegion(), nullptr);
        TearDown();
    }
}

// After a resend has been acknowledged, the marker settles which request each
// reply answered before the next packet goes out. With the marker lost, the
// worker waits for its answer; closing the panel then ends the worker at once,
// and nothing more is sent.
TEST_F (UpdateFixture, ClosingWhileSettlingTheRepliesEndsAtOnce)
{
    Setup setup;
    setup.faults = "drop:code#3, lose:identity#2";
    setup.synchronous = true;
    start (setup);
    ASSERT_TRUE (test::runMessageLoopUntil ([&]
    {
        const auto log = device->getLog();
        return std::count_if (log.begin(), log.end(), [] (const auto& r) { return r.kind == Kind::identity; }) >= 2;
    }, test::pollsCeilingMs (5000)));   // the resend follows one wait of a full packet (4,008 polls)
    const auto requestsBefore = device->getLog().size();
    test::runMessageLoopUntil ([] { return false; }, 300);   // the worker may take the message-thread lock
    EXPECT_EQ (device->getLog().size(), requestsBefore) << "the next packet waits for the marker's answer";
    ASSERT_TRUE (panel->isThreadRunning());

    // At once, not after the marker's wait (which lasts at least 30 s,
    // however fast the machine).
    const auto before = juce::Time::getMillisecondCounter();
    panel.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (device->getLog().size(), requestsBefore);
    EXPECT_TRUE (alerts->boxes().empty());
}

TEST_F (UpdateFixture, NoiseAndDelayedRepliesChangeNothing)
{
    Setup setup;
    setup.faults = "noise:any#1x100000, delay:code#10x5=3";
    start (setup);
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
    EXPECT_EQ (device->getLog().size(), wholeUpdateSequence().size());
}

TEST_F (UpdateFixture, RepliesFromAnotherInputAreIgnoredDuringWaits)
{
    // The reply to the fourth code packet comes out of another input: the wait
    // does not take it, times out and the resend is answered normally.
    auto setup = quick ("other-input:code#4");
    setup.synchronous = false;
    setup.simulatedTime = true;
    start (setup);
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
    EXPECT_EQ (device->getLog().size(), wholeUpdateSequence().size() + 2) << "one resend, one marker";
}

// Status replies carry no sequence number: once a send has gone without an
// answer in its wait, or a reply may be a copy, which request a reply answers
// is settled before the next packet goes out, and "completed" follows only
// the Completion's own reply with nothing stray after it. The reports of the
// fault and their families, on simulated time with the shipped images (FS is
// packets 1 to 74, the last of them short; MAIN_INFO is 75; the last of the
// 142 packets is Main's, short): completed with the flash right, or the
// failure named, never completed over a hole.
TEST_F (UpdateFixture, PairingIsSettledBeforeAnythingElseIsSent)
{
    const juce::String completed (UpdateTexts::completed), transferError (UpdateTexts::transferError);
    struct Case { juce::String faults; int delayMs; bool strict; juce::String box; };
    std::vector<Case> cases;
    // A slow device, one late reply (later than its packet's wait), a loss many packets later.
    for (const bool strict : { false, true })
        for (const int late : { 6800, 7400 })
            for (const int lost : { 80, 100, 130 })
                cases.push_back ({ "delay:code#74=100, delay:code#75=" + juce::String (late) + ", lose:code#"
                                       + juce::String (lost), 3500, strict, completed });
    // A fast device, one reply around and far beyond the full packet's wait
    // (4,008 polls), a loss after it; a reply later than all seven sends' waits.
    for (const bool strict : { false, true })
    {
        for (const int late : { 4000, 4008, 4010, 8000, 20000 })
            cases.push_back ({ "delay:code#5=" + juce::String (late) + ", lose:code#7", 0, strict, completed });
        cases.push_back ({ "delay:code#5=60000, lose:code#7", 0, strict, UpdateTexts::timeOut[3] });
    }
    // The last packet's resends answered late, the Completion lost: its wait ends unanswered.
    cases.push_back ({ "delay:code#142=2500, delay:code#143x5=20000, lose:completion#1", 20, false, UpdateTexts::timeOut[4] });
    cases.push_back ({ "delay:code#142=2500, delay:code#143x5=20000, lose:completion#1", 20, true, UpdateTexts::timeOut[4] });
    // The marker (the Identity request after a resent packet) lost, answered
    // after its first wait, never answered: a device that does not answer it
    // while it is being updated fails safely.
    for (const bool strict : { false, true })
    {
        cases.push_back ({ "lose:code#3, lose:identity#2", 0, strict, completed });
        cases.push_back ({ "lose:code#3, delay:identity#2=40000, lose:code#50", 0, strict, completed });
        cases.push_back ({ "lose:code#3, delay:identity#2=40000, lose:code#50, lose:identity#4", 0, strict, completed });
        cases.push_back ({ "lose:code#3, drop:identity#2x3", 0, strict, transferError });
        // The resent marker's answer held back past the first settling: it
        // comes before the next packet's replies, and is taken for nothing.
        cases.push_back ({ "lose:code#3, delay:identity#2=40000, delay:identity#3=30000", 0, strict, completed });
    }
    // A copy of a reply, soon or late, with a loss later on (the copy comes
    // before that loss: one in the wait of a request lost on the way is what
    // no count can tell from that request's reply).
    for (const int after : { 1, 10, 19, 21, 300 })
        for (const bool strict : { false, true })
            cases.push_back ({ "dup:code#5=" + juce::String (after) + ", lose:code#40", 20, strict, transferError });
    cases.push_back ({ "dup:code#5=3000", 20, false, transferError });
    // A copy of the last packet's reply, and of the Completion's.
    cases.push_back ({ "dup:code#142=10", 20, false, transferError });
    cases.push_back ({ "dup:completion#1=100", 20, false, transferError });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faults + ", every reply " + juce::String (c.delayMs) + " ms late" + (c.strict ? " (strict)" : ""));
        alerts = std::make_shared<test::RecordingAlerts>();
        Setup setup;
        setup.faults = c.faults.toRawUTF8();
        setup.strict = c.strict;
        setup.replyDelayMs = c.delayMs;
        setup.simulatedTime = true;
        setup.neverShown = true;
        start (setup);
        ASSERT_TRUE (waitForEnd());

        EXPECT_EQ (alerts->messages(), juce::StringArray (c.box));
        if (alerts->messages().contains (completed))
        {
            EXPECT_EQ (firstWrongRegion(), nullptr);
            const auto log = device->getLog();
            EXPECT_TRUE (std::any_of (log.begin(), log.end(), [] (const auto& r)
                                      { return r.kind == Kind::completion && ! r.lost; }))
                << "the Completion reached the device";
        }
        TearDown();
    }
}

// Closing the panel while the worker waits, in each phase: the worker ends
// well within the destructor's 2 s, shows no box and sends nothing more.
TEST_F (UpdateFixture, ClosingDuringAWaitEndsTheWorkerQuietly)
{
    struct Case { const char* faults; Kind waitingFor; };
    const Case cases[] = {
        { "drop:identity#1",    Kind::identity },
        { "drop:update-mode#1", Kind::updateMode },
        { "drop:erase#2",       Kind::erase },
        { "drop:code#3x7",      Kind::code },
        { "drop:completion#1",  Kind::completion },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faults);
        alerts = std::make_shared<test::RecordingAlerts>();
        Setup setup;
        setup.faults = c.faults;
        setup.synchronous = true;
        start (setup);
        ASSERT_TRUE (test::runMessageLoopUntil ([&]
        {
            const auto log = device->getLog();
            return ! log.empty() && log.back().kind == c.waitingFor && log.back().replyDropped;
        }));

        const auto requestsBefore = device->getLog().size();
        const auto before = juce::Time::getMillisecondCounter();
        panel.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, test::stopTimeoutMs) << "ended by itself, not killed after 2 s";

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (device->getLog().size(), requestsBefore);
        EXPECT_TRUE (alerts->boxes().empty());
        TearDown();
    }
}

// Quitting while a box raised by the worker is still open ends cleanly: the
// worker stops waiting for the box at the exit request.
TEST_F (UpdateFixture, ClosingWhileAWorkerBoxIsOpenEndsCleanly)
{
    alerts->keepAsyncBoxesOpen = true;
    start (quick ("drop:update-mode#1"));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return alerts->boxes().size() == 1; }));
    EXPECT_TRUE (panel->isThreadRunning()) << "the worker waits for the box";

    const auto before = juce::Time::getMillisecondCounter();
    panel.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, test::stopTimeoutMs) << "ended by itself, not killed";
    EXPECT_EQ (alerts->closedByOwner(), 1) << "the panel closes the box it opened";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::timeOut[1]));
}

// A box the worker asked for but the message thread has not shown yet is
// dropped when the panel goes: no box appears after the program has closed.
TEST_F (UpdateFixture, BoxNotYetShownWhenClosingNeverAppears)
{
    start (quick ("drop:identity#1"));
    juce::Thread::sleep (300);   // the worker times out and asks for its box; the loop does not run
    ASSERT_TRUE (panel->isThreadRunning());
    panel.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (alerts->boxes().empty());
}

TEST_F (UpdateFixture, WorkerWaitsForItsBoxBeforeEnablingExit)
{
    alerts->keepAsyncBoxesOpen = true;
    start (quick ("drop:identity#1"));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return alerts->boxes().size() == 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (panel->isThreadRunning());
    EXPECT_FALSE (button (UpdateTexts::exitButton).isEnabled());

    alerts->dismissAll();
    ASSERT_TRUE (waitForEnd());
    expectFinishedControls();
}

// The command line's panels are never shown. Their worker must not need the
// message thread after each packet (a bench's units would all queue for it),
// and the counter still ends on what was written.
TEST_F (UpdateFixture, APanelNeverShownSendsEveryPacketWithoutTheMessageThread)
{
    struct Progress : UpdateListener
    {
        void progressed (int written, int total) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            rising = rising && written > lastWritten;
            lastWritten = written;
            lastTotal = total;
            ++events;
            changed.notify_all();
        }
        std::mutex lock;
        std::condition_variable changed;
        int lastWritten = 0, lastTotal = 0, events = 0;
        bool rising = true;
    };
    auto progress = std::make_shared<Progress>();
    Setup setup;
    setup.synchronous = true;
    setup.neverShown = true;
    setup.listener = progress;
    start (setup);

    // This thread is the message thread: it dispatches nothing until every
    // packet has been acknowledged.
    const auto sequence = wholeUpdateSequence();
    const auto packets = std::count_if (sequence.begin(), sequence.end(), [] (const Expected& e) { return e.kind == Kind::code; });
    {
        std::unique_lock<std::mutex> guard (progress->lock);
        EXPECT_TRUE (progress->changed.wait_for (guard, std::chrono::milliseconds (test::promptlyMs),
                                                 [&] { return progress->lastWritten == test::shippedImagesTotal(); }))
            << "the worker stopped after " << progress->events << " of " << packets << " packets";
    }
    ASSERT_TRUE (waitForEnd());

    const std::lock_guard<std::mutex> guard (progress->lock);
    EXPECT_EQ (progress->events, packets);
    EXPECT_TRUE (progress->rising);
    EXPECT_EQ (progress->lastTotal, test::shippedImagesTotal());
    EXPECT_EQ (panel->getProgress(), 1.0);
    const auto total = juce::String (test::shippedImagesTotal());
    EXPECT_EQ (counterText(), total + "/" + total);
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
    EXPECT_EQ (firstWrongRegion(), nullptr);
    expectFinishedControls();
}

// Full-size images (every region filled: 1818 Code packets) against a device
// that answers inside the send: the worker takes the message-thread lock for
// the progress display after every packet, as often as it ever can. This is
// where JUCE 7.0.5's lock let the message thread signal a lock that the worker
// had already left and destroyed (cmake/patches/); the thread-checked build
// runs it to show that nothing of the kind is left. Everywhere it checks that
// such an update completes with every byte where it belongs.
TEST (UpdateAtFullSize, EveryRegionFilledAgainstAnInstantDevice)
{
    // Each region filled by its image.
    std::vector<int> sizes;
    std::uint32_t packets = 0;
    for (const auto& region : DeviceFirmData::getImageRegions())
    {
        sizes.push_back ((int) region.size);
        packets += (region.size + 4095) / 4096;
    }
    ASSERT_EQ (packets, 1818u);
    const test::SmallImages images (sizes);

    auto device = std::make_shared<DeviceEmulator>();
    EmulatorMidiSystem::Options midiOptions;
    midiOptions.deliverSynchronously = true;
    auto alerts = std::make_shared<test::RecordingAlerts>();
    auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions), images.folder.get(), alerts,
                                        images.loaded);
    MainComponent panel (services);
    ASSERT_TRUE (panel.allImagesLoaded());
    ASSERT_EQ (panel.execute(), MainComponent::Start::started);

    // 1818 exchanges, each with a round trip through the message thread: a
    // second or two on a quiet machine, far longer under Wine on a busy one
    // or with the thread checker's instrumentation.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }, 4 * test::promptlyMs));
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
    EXPECT_EQ (panel.getProgress(), 1.0) << "every packet moved the progress display";

    const auto log = device->getLog();
    EXPECT_EQ (std::count_if (log.begin(), log.end(), [] (const auto& r) { return r.kind == Kind::code; }), (long) packets);
    const auto flash = device->getFlash();
    EXPECT_EQ (images.firstWrongRegion ([&] (std::uint32_t address, std::uint32_t length)
                                        { return std::vector<std::uint8_t> (flash.begin() + address, flash.begin() + address + length); }),
               nullptr);
}

// Eight window panels updating side by side, each against its own device that
// answers inside the send: eight workers taking the message-thread lock after
// every packet at once, where the lock's waits and aborts cross (the
// thread-checked build runs this too). Each unit completes with its own flash.
TEST (UpdateSideBySide, EightPanelsEachTakingTheLockAfterEveryPacket)
{
    struct Unit
    {
        std::shared_ptr<DeviceEmulator> device = std::make_shared<DeviceEmulator>();
        std::shared_ptr<test::RecordingAlerts> alerts = std::make_shared<test::RecordingAlerts>();
        std::unique_ptr<MainComponent> panel;
    };
    std::vector<Unit> units (8);
    for (auto& unit : units)
    {
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = true;
        unit.panel = std::make_unique<MainComponent> (
            test::makeServices (std::make_shared<EmulatorMidiSystem> (unit.device, midiOptions), test::shippedImagesFolder(), unit.alerts));
        ASSERT_TRUE (unit.panel->allImagesLoaded());
    }
    for (auto& unit : units)
        ASSERT_EQ (unit.panel->execute(), MainComponent::Start::started);

    ASSERT_TRUE (test::runMessageLoopUntil ([&]
    {
        return std::none_of (units.begin(), units.end(), [] (const Unit& u) { return u.panel->isThreadRunning(); });
    }, 4 * test::promptlyMs));
    for (size_t i = 0; i < units.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (units[i].alerts->messages(), juce::StringArray (UpdateTexts::completed));
        EXPECT_EQ (units[i].panel->getProgress(), 1.0);
        EXPECT_EQ (test::firstWrongRegion (units[i].device->getFlash()), nullptr);
    }
}
