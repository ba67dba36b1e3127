// The update log against what the emulated device received.
#include "device/DeviceFirmData.h"
#include "device/ProgramInfo.h"
#include "emulator/EmulatorCommandLine.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/SimulatedClock.h"
#include "panel/MainComponent.h"
#include "updatelog/UpdateLog.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <atomic>
#include <regex>
#include <thread>

#if ! JUCE_WINDOWS
 #include <sys/resource.h>
#endif

namespace
{
// The log's last line of an update that completed, or that failed with the box `text`.
juce::String completedEnd() { return "end: completed: " + juce::String (UpdateTexts::completed); }
juce::String failedEnd (const char* text) { return "end: failed: " + juce::String (text) + "; the device needs a new update"; }

struct Sent { juce::String kind; std::uint32_t address, length; int sendNumber; };

// The "send" lines of a log.
std::vector<Sent> sentRequests (const juce::StringArray& log)
{
    static const std::regex line (R"(^\+\d+\.\d{3} send ([a-z-]+)(?: 0x([0-9a-f]+) (\d+))? #(\d+)( \(resend\))?$)");
    std::vector<Sent> sent;
    for (const auto& text : log)
    {
        std::smatch m;
        const std::string s = text.toStdString();
        if (std::regex_match (s, m, line))
            sent.push_back ({ m[1].str(), m[2].matched ? (std::uint32_t) std::stoul (m[2].str(), nullptr, 16) : 0u,
                              m[3].matched ? (std::uint32_t) std::stoul (m[3].str()) : 0u, std::stoi (m[4].str()) });
    }
    return sent;
}

struct UpdateLogFixture : ::testing::Test
{
    test::TempFolder images, logs;
    std::shared_ptr<DeviceEmulator> device;
    std::shared_ptr<UpdateLog> log;

    void SetUp() override { images.copyShippedImages(); }

    // One whole update with the log listening; returns the log's lines.
    juce::StringArray update (const char* faults, PanelServices::PollLimits polls = {})
    {
        DeviceEmulator::Options options;
        juce::String error;
        EXPECT_TRUE (FaultScript::parse (faults, options.faults, error)) << error;
        device = std::make_shared<DeviceEmulator> (options);
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = true;
        auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions), images.get(),
                                            std::make_shared<test::RecordingAlerts>());
        services.pollLimits = polls;
        log = std::make_shared<UpdateLog> (logs.get());
        services.updateListeners.push_back (log);

        MainComponent panel (services);
        panel.execute();
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }, test::wholeUpdateMs));
        return juce::StringArray::fromLines (log->getFile().loadFileAsString().trimEnd());
    }
};
} // namespace

// A missing reply says the wait it ended, in polls, as the update ran it: the
// request's, a Code packet's, the marker's (a poll lasts longer than 1 ms on a
// busy machine, and the log shows by how much).
TEST_F (UpdateLogFixture, AMissingReplySaysItsWait)
{
    struct Case { const char* faults; PanelServices::PollLimits polls; int lastWait; };
    const Case cases[] = {
        { "drop:erase#2",                  { 40, 30, 0.0 },              40 },
        { "drop:code#2x7",                 { 40, 30, 0.0 },              30 },
        { "lose:code#3, drop:identity#2",  { 40, 30, 0.0, 1.5, 50, 1 },  50 },
    };
    const std::regex noReply (R"(^\+\d+\.\d{3} no reply after \d+\.\d ms \(a wait of (\d+) polls\)$)");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faults);
        int last = -1;
        for (const auto& line : update (c.faults, c.polls))
        {
            std::smatch m;
            const auto text = line.toStdString();
            if (std::regex_match (text, m, noReply))
                last = std::stoi (m[1].str());
        }
        EXPECT_EQ (last, c.lastWait);
    }
}

TEST_F (UpdateLogFixture, RequestLinesMatchWhatTheDeviceReceived)
{
    // Missing replies: a dropped or lost request never answers, so its waits
    // end unanswered whatever the speed; a reply delayed beyond the wait's
    // poll count is missed only where the polls took no longer than 1 ms, as
    // a poll may stretch on a busy machine (and a Windows sleep often lasts
    // longer). Each missing reply is followed by one resend.
    struct Case { const char* faults; PanelServices::PollLimits polls; juce::String end; int fewestMissing, mostMissing; };
    const Case cases[] = {
        { "",                                                  {},                 completedEnd(),                          0, 0 },
        { "drop:code#2x7",                                     { 30, 30, 0.0 },    failedEnd (UpdateTexts::timeOut[3]),     7, 7 },
        { "status:erase#3=255",                                { 30, 30, 0.0 },    failedEnd (UpdateTexts::transferError),  0, 0 },
        { "delay:code#5=150, delay:code#6=120, lose:code#7",   { 90000, 100, 0.0 }, completedEnd(),                         1, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faults);
        const auto lines = update (c.faults, c.polls);
        ASSERT_GT (lines.size(), 10);

        // The header: program, ports, every image with its digest.
        EXPECT_EQ (lines[0], ProgramInfo::versionLine());
        EXPECT_TRUE (lines.contains ("input: K4x Emulator"));
        EXPECT_TRUE (lines.contains ("output: K4x Emulator"));
        const auto digests = FirmwareImages::shippedDigests();
        for (const auto& region : DeviceFirmData::getImageRegions())
        {
            const auto line = juce::String ("image ") + region.image + ": "
                              + juce::String (test::shippedImage (region.image).size()) + " bytes, md5 " + digests.at (region.image);
            EXPECT_TRUE (lines.contains (line)) << line;
        }

        // One send line per request the device received (or lost), in order.
        const auto sent = sentRequests (lines);
        const auto received = device->getLog();
        ASSERT_EQ (sent.size(), received.size());
        int resends = 0;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (sent[i].kind, FaultScript::kindName (received[i].kind));
            EXPECT_EQ (sent[i].address, received[i].address);
            EXPECT_EQ (sent[i].length, received[i].length);
            resends += sent[i].sendNumber > 1 ? 1 : 0;
        }

        int replies = 0, missing = 0;
        for (const auto& line : lines)
        {
            replies += line.contains (" reply status ") ? 1 : 0;
            missing += line.contains (" no reply after ") ? 1 : 0;
        }
        EXPECT_GE (missing, c.fewestMissing);
        EXPECT_LE (missing, c.mostMissing);
        const bool failedAtTheLastSend = c.fewestMissing == 7;   // the seventh wait ends the update, no resend
        EXPECT_EQ (resends, failedAtTheLastSend ? missing - 1 : missing) << "one resend after each missing reply";
        EXPECT_EQ (replies + missing, (int) received.size()) << "a reply or a missing reply after every send";
        // The outcome, then the box that showed it dismissed, a line of its own.
        EXPECT_TRUE (lines[lines.size() - 2].endsWith (c.end)) << lines[lines.size() - 2];
        EXPECT_TRUE (lines[lines.size() - 1].endsWith (" box dismissed")) << lines[lines.size() - 1];
        // A failure says where it stopped and what the device needs.
        const bool failed = c.end.contains ("failed");
        EXPECT_EQ (lines[lines.size() - 3].contains ("stopped at request " + juce::String (received.size()) + " ("), failed)
            << lines[lines.size() - 3];
        EXPECT_EQ (lines[lines.size() - 3].endsWith ("; the device needs a new update"), failed) << lines[lines.size() - 3];
    }
}

// The outcome is in the file, synced, while its box is still open: a program
// killed then leaves a log whose last line is the outcome. Dismissing the box
// is a line of its own after it.
TEST_F (UpdateLogFixture, TheEndIsWrittenBeforeTheBoxShows)
{
    struct Case { const char* faults; juce::String end; };
    const Case cases[] = {
        { "",                   completedEnd() },
        { "status:erase#2=255", failedEnd (UpdateTexts::transferError) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faults);
        DeviceEmulator::Options options;
        juce::String error;
        ASSERT_TRUE (FaultScript::parse (c.faults, options.faults, error)) << error;
        device = std::make_shared<DeviceEmulator> (options);
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = true;
        auto alerts = std::make_shared<test::RecordingAlerts>();
        alerts->keepAsyncBoxesOpen = true;
        auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions), images.get(), alerts);
        log = std::make_shared<UpdateLog> (logs.get());
        services.updateListeners.push_back (log);
        const auto lastLine = [this] { return juce::StringArray::fromLines (log->getFile().loadFileAsString().trimEnd()).strings.getLast(); };

        MainComponent panel (services);
        panel.execute();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! alerts->messages().isEmpty(); }, test::wholeUpdateMs));
        test::runMessageLoopUntil ([] { return false; }, 50);   // a writer that lagged would show here
        EXPECT_TRUE (lastLine().endsWith (c.end)) << lastLine();
        EXPECT_TRUE (panel.isThreadRunning()) << "the box is still open";

        alerts->dismissAll();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }));
        EXPECT_TRUE (lastLine().endsWith (" box dismissed")) << lastLine();
    }
}

// Behind an interface that drops bytes of long messages (simulated time): the
// line that says the rate was lowered, and why, comes between the second
// missing reply of the first full packet and its third send, the one at the
// new rate.
TEST_F (UpdateLogFixture, TheRateFoundIsLoggedBeforeTheSendsItPaces)
{
    device = std::make_shared<DeviceEmulator>();
    auto clock = std::make_shared<SimulatedClock>();
    EmulatorMidiSystem::Options midiOptions;
    midiOptions.linkBytesPerSecond = EmulatorCommandLine::dinBytesPerSecond;
    midiOptions.linkBufferBytes = 1024;
    midiOptions.clock = clock;
    auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions), images.get(),
                                        std::make_shared<test::RecordingAlerts>());
    services.clock = clock;
    services.neverShown = true;
    log = std::make_shared<UpdateLog> (logs.get());
    services.updateListeners.push_back (log);
    {
        MainComponent panel (services);
        panel.execute();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }, test::wholeUpdateMs));
    }
    const auto lines = juce::StringArray::fromLines (log->getFile().loadFileAsString().trimEnd());
    int rateLine = -1, rateLines = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains (" send rate "))
        {
            rateLine = i;
            ++rateLines;
        }
    ASSERT_EQ (rateLines, 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[rateLine].endsWith (" send rate 3000 bytes/s (was unpaced): 2 sends of a 4700-byte packet unanswered, "
                                           "longest carried 0 bytes")) << lines[rateLine];
    EXPECT_TRUE (lines[rateLine - 1].contains (" no reply after ")) << lines[rateLine - 1];
    EXPECT_TRUE (lines[rateLine + 1].contains (" send code ") && lines[rateLine + 1].endsWith (" #3 (resend)"))
        << lines[rateLine + 1];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (completedEnd()));
}

TEST_F (UpdateLogFixture, KeepsTheNewestTwenty)
{
    for (int i = 0; i < 25; ++i)
        logs.file (juce::String::formatted ("update-2020-01-01T00-00-%02d.000Z.log", i)).replaceWithText ("old\n");
    logs.file ("notes.txt").replaceWithText ("not a log\n");

    update ("");
    const auto kept = logs.get().findChildFiles (juce::File::findFiles, false, "update-*.log");
    EXPECT_EQ (kept.size(), 20);
    EXPECT_TRUE (log->getFile().existsAsFile());
    EXPECT_FALSE (logs.file ("update-2020-01-01T00-00-05.000Z.log").existsAsFile()) << "the oldest go";
    EXPECT_TRUE (logs.file ("update-2020-01-01T00-00-06.000Z.log").existsAsFile());
    EXPECT_TRUE (logs.file ("notes.txt").existsAsFile());
}

#if ! JUCE_WINDOWS
TEST (UpdateLogFolder, FollowsXdgStateHome)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case { const char* value; juce::File expected; };
    const Case cases[] = {
        { "/var/tmp/state", juce::File ("/var/tmp/state/yorl-updater") },
        { "relative/path",  home.getChildFile (".local/state/yorl-updater") },   // not absolute: ignored
        { "",               home.getChildFile (".local/state/yorl-updater") },
    };
    for (const auto& c : cases)
    {
        setenv ("XDG_STATE_HOME", c.value, 1);
        EXPECT_EQ (UpdateLog::defaultFolder(), c.expected) << c.value;
    }
    setenv ("XDG_STATE_HOME", saved.toRawUTF8(), 1);
}

// The program killed mid-update (here the demo's command line on its emulated
// device): the log holds everything up to the kill.
TEST (UpdateLogKill, KeepsWhatHappenedUntilTheProcessIsKilled)
{
    test::TempFolder state;
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    setenv ("XDG_STATE_HOME", state.get().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess demo;
    const bool started = demo.start (juce::StringArray { test::demoProgram().getFullPathName(), "--update", "--port", "K4x", "--delay", "20" });
    setenv ("XDG_STATE_HOME", saved.toRawUTF8(), 1);
    ASSERT_TRUE (started);

    const auto folder = state.get().getChildFile ("yorl-updater");
    const auto codeSends = [&]
    {
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "update-*.log");
        int sends = 0;
        if (files.size() == 1)
            for (const auto& line : juce::StringArray::fromLines (files[0].loadFileAsString()))
                sends += line.contains (" send code ") ? 1 : 0;
        return sends;
    };
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) test::promptlyMs;
    while (codeSends() < 10 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
    ASSERT_TRUE (demo.kill());
    demo.waitForProcessToFinish (test::promptlyMs);

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "update-*.log");
    ASSERT_EQ (files.size(), 1);
    const auto lines = juce::StringArray::fromLines (files[0].loadFileAsString().trimEnd());
    EXPECT_TRUE (lines[0].startsWith (ProgramInfo::name));
    EXPECT_GE (sentRequests (lines).size(), 10u + 4u) << "identity, update mode, two erases and the packets";
    for (const auto& line : lines)
        EXPECT_FALSE (line.contains (" end: ")) << "killed before its end";
}
#endif

// The header says who ran the update; what the device said of itself follows
// its identity reply, accepted or not.
TEST_F (UpdateLogFixture, WhoRanItAndWhatTheDeviceSaidOfItself)
{
    struct Case { std::uint32_t identity; const char* origin; const char* deviceLine; };
    const Case cases[] = {
        { 0x6E,       nullptr,        "device: family 6E 00, member 00 00, revision 02 00 00 00" },
        { 0x0100006E, "command line", "device: family 6E 00, member 00 01, revision 02 00 00 00 (not an accepted device)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviceLine);
        DeviceEmulator::Options options;
        options.identity = c.identity;
        device = std::make_shared<DeviceEmulator> (options);
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = true;
        auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions), images.get(),
                                            std::make_shared<test::RecordingAlerts>());
        log = std::make_shared<UpdateLog> (logs.get());
        if (c.origin != nullptr)
            log->setOrigin (c.origin);
        services.updateListeners.push_back (log);
        {
            MainComponent panel (services);
            panel.execute();
            ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }, test::wholeUpdateMs));
        }
        const auto lines = juce::StringArray::fromLines (log->getFile().loadFileAsString().trimEnd());
        EXPECT_EQ (lines[1], juce::String ("run from: the ") + (c.origin != nullptr ? c.origin : "window"));
        // Right after the identity request's reply, before anything else is sent.
        int reply = -1;
        for (int i = lines.size() - 1; i >= 0; --i)
            reply = lines[i].contains (" reply status ") ? i : reply;
        ASSERT_GT (reply, 0);
        EXPECT_TRUE (lines[reply - 1].contains (" send identity #1")) << lines[reply - 1];
        EXPECT_TRUE (lines[reply + 1].endsWith (c.deviceLine)) << lines[reply + 1];
        EXPECT_TRUE (log->getProblem().isEmpty());
    }
}

// A log that cannot be kept costs nothing but the log: the update completes,
// and the log tells why it has no file, or that its file is incomplete (a write
// failing partway leaves no half line behind).
TEST_F (UpdateLogFixture, AFolderOrFileThatCannotBeWritten)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (test::TempFolder&)> folder;
        long long fileSizeLimit;   // -1: none (Linux only: a file size limit)
        bool hasFile, incomplete;
        const char* problem;
    };
    const Case cases[] = {
        { "the folder's place holds a file",
          [] (test::TempFolder& f) { f.file ("state").replaceWithText ("x"); return f.file ("state").getChildFile ("yorl-updater"); },
          -1, false, false, "cannot be made" },
       #if ! JUCE_WINDOWS
        { "a write fails partway (file size limit)",
          [] (test::TempFolder& f) { return f.get(); },
          2000, true, true, "File too large" },
       #endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::TempFolder place;
        DeviceEmulator::Options options;
        device = std::make_shared<DeviceEmulator> (options);
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = true;
        auto alerts = std::make_shared<test::RecordingAlerts>();
        auto services = test::makeServices (std::make_shared<EmulatorMidiSystem> (device, midiOptions), images.get(), alerts);
        log = std::make_shared<UpdateLog> (c.folder (place));
        services.updateListeners.push_back (log);

       #if ! JUCE_WINDOWS
        rlimit saved {};
        getrlimit (RLIMIT_FSIZE, &saved);
        const auto savedSignal = std::signal (SIGXFSZ, SIG_IGN);   // a failing write, not a killed process
        rlimit limited = saved;
        if (c.fileSizeLimit >= 0)
            limited.rlim_cur = (rlim_t) c.fileSizeLimit;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
       #endif
        {
            MainComponent panel (services);
            panel.execute();
            EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! panel.isThreadRunning(); }, test::wholeUpdateMs));
        }
       #if ! JUCE_WINDOWS
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, savedSignal);
       #endif

        EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::completed));
        EXPECT_TRUE (log->getProblem().contains (c.problem)) << log->getProblem();
        EXPECT_EQ (log->isIncomplete(), c.incomplete);
        EXPECT_EQ (log->getFile() != juce::File(), c.hasFile);
        if (c.hasFile)
        {
            const auto text = log->getFile().loadFileAsString();
            EXPECT_LE (text.length(), 2000);
            EXPECT_TRUE (text.endsWith ("\n")) << "no half line";
            EXPECT_GT (sentRequests (juce::StringArray::fromLines (text)).size(), 0u);
        }
    }
}

// Units of a bench start their updates together, each with its own log in the
// one folder: whatever the folder was like, every unit gets a log of its own,
// and the rotation keeps the newest 20 and every log of the batch, however
// many units it has: it removes logs of earlier runs only.
TEST (UpdateLogBench, UnitsStartingTogetherEachKeepTheirLog)
{
    enum class Folder { missing, there, isAFile, with21OldLogs };
    struct Start { const char* what; Folder folder; };
    const Start starts[] = {
        { "no folder yet (a first run)", Folder::missing },
        { "the folder there, empty", Folder::there },
        { "the folder is a file", Folder::isAFile },
        { "21 old logs", Folder::with21OldLogs },
    };
    for (const auto& start : starts)
        for (const int units : { 1, 4, 8, 32 })
        {
            SCOPED_TRACE (juce::String (start.what) + ", " + juce::String (units) + " units");
            test::TempFolder temp;
            const auto folder = temp.file ("state").getChildFile ("yorl-updater");
            if (start.folder != Folder::missing)
                folder.getParentDirectory().createDirectory();
            if (start.folder == Folder::there || start.folder == Folder::with21OldLogs)
                folder.createDirectory();
            if (start.folder == Folder::isAFile)
                folder.replaceWithText ("not a folder\n");
            if (start.folder == Folder::with21OldLogs)
                for (int i = 0; i < 21; ++i)
                    folder.getChildFile (juce::String::formatted ("update-2020-01-01T00-00-%02d.000Z.log", i))
                        .replaceWithText ("old\n");

            const auto runStart = juce::Time::getCurrentTime();
            std::vector<std::unique_ptr<UpdateLog>> logs;
            for (int i = 0; i < units; ++i)
            {
                logs.push_back (std::make_unique<UpdateLog> (folder));
                logs.back()->setBatch (runStart, i + 1, units);
            }

            // All released at once, as the bench's units start.
            std::atomic<bool> go { false };
            std::vector<std::thread> threads;
            for (auto& log : logs)
                threads.emplace_back ([&go, &log]
                {
                    while (! go)
                        std::this_thread::yield();
                    log->updateStarted ({});
                });
            go = true;
            for (auto& t : threads)
                t.join();
            for (auto& log : logs)
                log->updateEnded (UpdateListener::End::completed, UpdateListener::Failure::none, UpdateTexts::completed);

            juce::StringArray files;
            for (size_t i = 0; i < logs.size(); ++i)
            {
                const auto& log = logs[i];
                if (start.folder == Folder::isAFile)
                {
                    EXPECT_FALSE (log->getFile().existsAsFile());
                    EXPECT_TRUE (log->getProblem().contains ("cannot be made")) << log->getProblem();
                    continue;
                }
                EXPECT_EQ (log->getProblem(), "");
                EXPECT_TRUE (log->getFile().existsAsFile()) << log->getFile().getFullPathName();
                const auto text = log->getFile().loadFileAsString();
                EXPECT_TRUE (text.contains (completedEnd()));
                // Named by the run and the unit, whichever unit started first.
                const auto run = UpdateLog::stemFor (runStart);
                const auto unit = juce::String ((int) i + 1);
                EXPECT_EQ (log->getFile().getFileName(), run + "-unit-" + unit + ".log");
                EXPECT_TRUE (text.contains ("\nunit " + unit + " of " + juce::String (units) + " of the run "
                                            + run.fromFirstOccurrenceOf ("update-", false, false) + "\n"))
                    << text;
                files.addIfNotAlreadyThere (log->getFile().getFullPathName());
            }
            if (start.folder == Folder::isAFile)
                continue;
            EXPECT_EQ (files.size(), units) << "a log of its own for each unit";
            const auto kept = folder.findChildFiles (juce::File::findFiles, false, "update-*.log");
            const int old = start.folder == Folder::with21OldLogs ? 21 : 0;
            EXPECT_EQ (kept.size(), units + juce::jlimit (0, old, 20 - units)) << "the newest 20 are kept, and the whole batch";
            for (const auto& file : files)
                EXPECT_TRUE (juce::File (file).existsAsFile()) << "every log of the batch is kept: " << file;
        }
}
