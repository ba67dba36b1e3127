// Finding the units through the MIDI seam, and the command line's uses of it:
// --find, --update with no port, --update --all, on benches of emulated units.
#include "cli/CommandLine.h"
#include "cli/DeviceFinder.h"
#include "emulator/CombinedMidiSystem.h"
#include "emulator/EmulatorMidiSystem.h"
#include "updatelog/UpdateLog.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <map>
#include <mutex>
#include <sstream>

namespace
{
// A software loopback ("Midi Through" connected back): whatever is sent on its
// output comes back on its input.
class EchoMidiSystem : public MidiDeviceSystem
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override  { return { juce::MidiDeviceInfo ("Midi Through Port-0", "through-in") }; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return { juce::MidiDeviceInfo ("Midi Through Port-0", "through-out") }; }

    std::unique_ptr<MidiInputPort> openInput (const juce::String&, MidiInputPort::Callback& callback) override
    {
        auto port = std::make_unique<Input> (callback);
        input = port.get();
        return port;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return std::make_unique<Output> (*this); }

private:
    struct Input : MidiInputPort
    {
        explicit Input (Callback& c) : callback (c) {}
        void start() override { started = true; }
        void stop() override  { started = false; }
        Callback& callback;
        bool started = false;
    };
    struct Output : MidiOutputPort
    {
        explicit Output (EchoMidiSystem& s) : system (s) {}
        void sendMessageNow (const juce::MidiMessage& message) override
        {
            if (system.input != nullptr && system.input->started)
                system.input->callback.handleIncomingMidiMessage (system.input, message);
        }
        EchoMidiSystem& system;
    };
    Input* input = nullptr;
};

// A bench: units and other ports, by what they are.
struct Bench
{
    std::shared_ptr<CombinedMidiSystem> midi = std::make_shared<CombinedMidiSystem>();
    std::map<juce::String, std::shared_ptr<DeviceEmulator>> devices;   // by port name
    bool answersLater = false;   // a unit answers from its own thread, not at once

    Bench& unit (const juce::String& name, std::uint32_t identity = 0x6E, bool inUpdateMode = true,
                 const juce::String& inputName = {}, const juce::String& outputName = {}, int replyDelayMs = 0)
    {
        DeviceEmulator::Options options;
        options.identity = identity;
        options.inUpdateMode = inUpdateMode;
        auto device = std::make_shared<DeviceEmulator> (options);
        devices[name] = device;
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deviceName = name;
        midiOptions.deliverSynchronously = replyDelayMs == 0;
        midiOptions.replyDelayMs = replyDelayMs;
        answersLater = answersLater || replyDelayMs > 0;
        midi->add (std::make_shared<EmulatorMidiSystem> (device, midiOptions), inputName, outputName);
        return *this;
    }

    Bench& loopback()
    {
        midi->add (std::make_shared<EchoMidiSystem>());
        return *this;
    }

    Bench& silent (const char* name)
    {
        auto fake = std::make_shared<test::FakeMidiSystem>();
        fake->inputs = fake->outputs = test::devices ({ name });
        midi->add (fake);
        silentPorts[name] = fake;
        return *this;
    }
    std::map<juce::String, std::shared_ptr<test::FakeMidiSystem>> silentPorts;   // by name, counting what they were sent
};

juce::StringArray pairs (const std::vector<DeviceFinder::Answer>& answers)
{
    juce::StringArray result;
    for (const auto& a : answers)
        result.add (a.input.name + " -> " + a.output.name);
    return result;
}
} // namespace

TEST (DeviceFinder, PortLayouts)
{
    struct Case
    {
        const char* what;
        std::function<void (Bench&)> build;
        juce::StringArray units, others;   // "input -> output"
    };
    const Case cases[] = {
        { "three units", [] (Bench& b) { b.unit ("K4x A").unit ("K4x B").unit ("K4x C", 0x6D); },
          { "K4x A -> K4x A", "K4x B -> K4x B", "K4x C -> K4x C" }, {} },
        { "a loopback that echoes the request", [] (Bench& b) { b.loopback().unit ("K4x A"); },
          { "K4x A -> K4x A" }, {} },
        { "a port that answers as another product", [] (Bench& b) { b.unit ("Synth", 0x01020304).unit ("K4x A"); },
          { "K4x A -> K4x A" }, { "Synth -> Synth" } },
        { "a port that never answers", [] (Bench& b) { b.silent ("Silent").unit ("K4x A"); },
          { "K4x A -> K4x A" }, {} },
        { "input and output named differently", [] (Bench& b) { b.unit ("K4x", 0x6E, true, "K4x MIDI In", "K4x MIDI Out"); },
          { "K4x MIDI In -> K4x MIDI Out" }, {} },
        { "everything at once", [] (Bench& b)
          { b.loopback().unit ("K4x A").silent ("Silent").unit ("Synth", 0x01020304).unit ("K4x B", 0x6E, true, "B in", "B out").unit ("K4x C"); },
          { "K4x A -> K4x A", "B in -> B out", "K4x C -> K4x C" }, { "Synth -> Synth" } },
        { "no ports at all", [] (Bench&) {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bench bench;
        c.build (bench);
        DeviceFinder finder (*bench.midi, 20);
        const auto answers = finder.find();
        EXPECT_EQ (pairs (DeviceFinder::units (answers)), c.units);
        EXPECT_EQ (pairs (DeviceFinder::otherDevices (answers)), c.others);
        // Finding sends the Identity request and nothing else.
        for (const auto& [name, device] : bench.devices)
            for (const auto& request : device->getLog())
                EXPECT_EQ (request.kind, FaultScript::RequestKind::identity) << name;
        // No answer came late, so a silent port is asked once: one wait.
        for (const auto& [name, port] : bench.silentPorts)
            EXPECT_EQ (port->sentMessages.load(), 1) << name;
    }
}

// An output is left as soon as it has answered: eight units answering from
// their own threads are all found long before a single silent output's wait
// would be over, each asked once.
TEST (DeviceFinder, AnAnsweredOutputIsLeftAtOnce)
{
    Bench bench;
    juce::StringArray expected;
    for (int n = 1; n <= 8; ++n)
    {
        const auto name = "K4x " + juce::String (n);
        bench.unit (name, 0x6E, true, {}, {}, 20);
        expected.add (name + " -> " + name);
    }
    DeviceFinder finder (*bench.midi, test::promptlyMs);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto answers = finder.find();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, test::promptlyMs) << "no answered output waits the silent time";
    EXPECT_EQ (pairs (DeviceFinder::units (answers)), expected);
    for (const auto& [name, device] : bench.devices)
        EXPECT_EQ (device->getLog().size(), 1u) << name << ": asked once, nothing was in doubt";
}

// A unit that answers after its output's wait is over (a busy machine
// scheduling its reply late) answers while the next output is asked: its input
// must never be paired with that output, which is asked again and paired with
// what answers then. And the late unit is not left out: the answer nobody was
// paired with has the silent outputs asked once more with a longer wait, where
// it is found on its own output (the answers in the system's order of outputs).
TEST (DeviceFinder, ALateAnswerIsNotTakenForTheNextOutputAndItsUnitIsStillFound)
{
    struct Case
    {
        const char* what;
        std::function<void (Bench&)> build;
        juce::StringArray units;   // "input -> output"
        int silentPortAsked;       // requests to the silent port, if any
    };
    const Case cases[] = {
        { "a unit after the late one", [] (Bench& b) { b.unit ("Late", 0x6E, true, {}, {}, 400).unit ("Next", 0x6E, true, {}, {}, 150); },
          { "Late -> Late", "Next -> Next" }, 0 },
        // Asked twice in the first round (the late answer put it in doubt), once in the second.
        { "a silent port after the late one", [] (Bench& b) { b.unit ("Late", 0x6E, true, {}, {}, 400).silent ("Silent"); },
          { "Late -> Late" }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bench bench;
        c.build (bench);
        DeviceFinder finder (*bench.midi, 300);
        const auto found = pairs (finder.find());
        EXPECT_EQ (found, c.units);
        for (const auto& [name, port] : bench.silentPorts)
            EXPECT_EQ (port->sentMessages.load(), c.silentPortAsked) << name;
    }
}

TEST (DeviceFinder, DescribesWhatAnswered)
{
    Bench bench;
    bench.unit ("K4x A").unit ("Synth", 0x01020304);
    DeviceFinder finder (*bench.midi, 20);
    const auto answers = finder.find();
    ASSERT_EQ (answers.size(), 2u);
    EXPECT_EQ (DeviceFinder::describe (answers[0]), "model 0x6E, revision 02 00 00 00");
    EXPECT_EQ (DeviceFinder::describe (answers[1]), "family 04 03, member 02 01, revision 02 00 00 00");
}

namespace
{
// The image folder, counting how often each image is opened for its digest
// and read for keeping.
class CountingResources : public ResourceFolder
{
public:
    using ResourceFolder::ResourceFolder;

    std::unique_ptr<juce::InputStream> openForReading (const juce::File& file) const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++opened[file.getFileNameWithoutExtension()];
        return ResourceFolder::openForReading (file);
    }

    bool readWhole (const juce::File& file, juce::MemoryBlock& destination) const override
    {
        const bool read = ResourceFolder::readWhole (file, destination);
        const std::lock_guard<std::mutex> guard (lock);
        ++readForKeeping[file.getFileNameWithoutExtension()];
        // Another program replaces the file once it has been read: what the
        // units send must still be the bytes that were verified.
        if (replaceAfterReading)
            file.replaceWithText ("replaced while the units update");
        return read;
    }

    bool replaceAfterReading = false;
    mutable std::mutex lock;
    mutable std::map<juce::String, int> opened, readForKeeping;
};

struct BenchCommandLine : ::testing::Test
{
    test::TempFolder images, logs;
    std::ostringstream out, err;
    Bench bench;
    std::shared_ptr<ResourceFolder> resources;   // the images' folder as the program sees it, when set

    juce::File logFolder;

    void SetUp() override
    {
        images.copyShippedImages();
        logFolder = logs.get();
    }

    int run (const juce::StringArray& args)
    {
        out.str ({});
        err.str ({});
        CommandLine::Environment env;
        env.services = test::makeServices (bench.midi, images.get(), nullptr,
                                           resources != nullptr ? FirmwareImages::load (*resources) : nullptr);
        env.services.updateListeners.push_back (std::make_shared<UpdateLog> (logFolder));
        env.out = &out;
        env.err = &err;
        // Units that answer at once are heard within any wait; one that
        // answers from its own thread a few ms later may, on a busy machine,
        // take far longer to be scheduled: a second is ample for that.
        env.findListenMs = bench.answersLater ? 1000 : 20;
        env.runMessageLoopUntil = [] (const std::function<bool()>& done) { test::runMessageLoopUntil (done, 2 * test::wholeUpdateMs); };
        const int status = CommandLine::run (args, std::move (env));
        // Every message of every run within 80 columns (but for JSON records).
        EXPECT_EQ (test::linesWiderThan80 (err.str(), { images.get(), logFolder }), juce::StringArray()) << args.joinIntoString (" ");
        if (! args.contains ("--json"))
        {
            EXPECT_EQ (test::linesWiderThan80 (out.str(), { images.get(), logFolder }), juce::StringArray())
                << args.joinIntoString (" ");
        }
        return status;
    }

    juce::StringArray lines (const std::ostringstream& stream) const
    {
        auto result = juce::StringArray::fromLines (juce::String (stream.str()));
        result.removeEmptyStrings();
        return result;
    }

    int logFiles() const { return logs.get().findChildFiles (juce::File::findFiles, false, "update-*.log").size(); }
};
} // namespace

TEST_F (BenchCommandLine, FindListsTheUnitsAndOtherDevices)
{
    bench.loopback().unit ("K4x A").unit ("Synth", 0x01020304).unit ("K4x B", 0x6E, true, "B in", "B out");
    EXPECT_EQ (run ({ "--find" }), CommandLine::completed) << err.str();
    // Each on one line where it fits 80 columns, else its ports below it.
    EXPECT_EQ (lines (out), juce::StringArray ({
        "Yorl K4x unit (model 0x6E, revision 02 00 00 00)",
        "  on input \"K4x A\", output \"K4x A\"",
        "Yorl K4x unit (model 0x6E, revision 02 00 00 00) on input \"B in\", output \"B out\"",
        "another device (family 04 03, member 02 01, revision 02 00 00 00)",
        "  on input \"Synth\", output \"Synth\"" }));

    Bench empty;
    empty.loopback().silent ("Silent");
    bench = empty;
    EXPECT_EQ (run ({ "--find" }), CommandLine::portError);
    EXPECT_EQ (lines (err), juce::StringArray ("No unit answered on any of the 2 MIDI outputs."));

    Bench other;
    other.unit ("Synth", 0x01020304);
    bench = other;
    EXPECT_EQ (run ({ "--find" }), CommandLine::portError);
    EXPECT_EQ (lines (err), juce::StringArray ({ "No unit answered on any of the 1 MIDI output.",
                                                 "One other device answered, not a unit of this kind." }));
}

TEST_F (BenchCommandLine, UpdateWithoutPortsTakesTheOneUnit)
{
    struct Case { const char* what; std::function<void (Bench&)> build; int status; const char* says; };
    const Case cases[] = {
        { "one unit beside a loopback and another product",
          [] (Bench& b) { b.loopback().unit ("Synth", 0x01020304).unit ("K4x A"); }, CommandLine::completed,
          "Updating the device on \"K4x A\" / \"K4x A\"" },
        { "no unit", [] (Bench& b) { b.loopback().silent ("Silent"); }, CommandLine::portError,
          "No unit answered on any of the 2 MIDI outputs." },
        // A device that answers without being a unit is named, not taken for silence.
        { "another product only", [] (Bench& b) { b.unit ("Synth", 0x01020304); }, CommandLine::portError,
          "No unit answered on any of the 1 MIDI output.\nOne other device answered, not a unit of this kind:\n"
          "  family 04 03, member 02 01, revision 02 00 00 00\n    on input \"Synth\", output \"Synth\"" },
        { "two units", [] (Bench& b) { b.unit ("K4x A").unit ("K4x B"); }, CommandLine::usage,
          "2 units answered: choose one with --port,\nor --input and --output, or update them all with --all." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bench = Bench();
        c.build (bench);
        EXPECT_EQ (run ({ "--update" }), c.status);
        const auto text = juce::String (out.str()) + juce::String (err.str());
        EXPECT_TRUE (text.contains (c.says)) << text;
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            if (! line.startsWith ("Update log: "))   // a path is as long as it is
            {
                EXPECT_LE (line.length(), 80) << line;
            }
        }
        if (c.status == CommandLine::completed)
        {
            EXPECT_EQ (test::firstWrongRegion (bench.devices["K4x A"]->getFlash()), nullptr);
            EXPECT_TRUE (text.contains (UpdateTexts::completed));
        }
        else
        {
            for (const auto& [name, device] : bench.devices)
                for (const auto& request : device->getLog())
                    EXPECT_EQ (request.kind, FaultScript::RequestKind::identity) << name << ": nothing but the search";
        }
    }
}

// Every unit at once, each on its own ports with its own log; one that fails
// never stops the others, and the status is that of the first that failed.
TEST_F (BenchCommandLine, UpdateAllRunsEveryUnitAtOnce)
{
    bench.unit ("K4x A", 0x6E, true, {}, {}, 2).loopback().unit ("K4x B", 0x6E, false, {}, {}, 2);
    bench.unit ("K4x C", 0x6D, true, "C in", "C out", 2);
    EXPECT_EQ (run ({ "--update", "--all" }), CommandLine::notInUpdateMode);
    EXPECT_EQ (test::firstWrongRegion (bench.devices["K4x A"]->getFlash()), nullptr);
    EXPECT_EQ (test::firstWrongRegion (bench.devices["K4x C"]->getFlash()), nullptr);
    EXPECT_EQ (bench.devices["K4x B"]->getLog().back().kind, FaultScript::RequestKind::updateMode);
    EXPECT_EQ (logFiles(), 3);

    const auto printed = lines (out);
    const auto errors = lines (err);
    EXPECT_TRUE (errors.contains ("[2] " + juce::String (UpdateTexts::notInUpdateMode))) << err.str();
    for (const char* unit : { "[1] ", "[3] " })
        EXPECT_TRUE (printed.contains (unit + juce::String (UpdateTexts::completed))) << unit << "\n" << out.str();

    // The table: a row per unit with its result and time, its ports below.
    const int header = printed.indexOf ("Unit  Result" + juce::String::repeatedString (" ", 63) + "Time");
    ASSERT_GE (header, 0) << out.str();
    ASSERT_EQ (printed.size(), header + 7) << out.str();
    const juce::String rows[][2] = { { "1     " + juce::String (UpdateTexts::completed), "      input \"K4x A\", output \"K4x A\"" },
                                     { "2     " + juce::String (UpdateTexts::notInUpdateMode), "      input \"K4x B\", output \"K4x B\"" },
                                     { "3     " + juce::String (UpdateTexts::completed), "      input \"C in\", output \"C out\"" } };
    const std::regex time ("[0-9]+:[0-5][0-9]$");
    for (int i = 0; i < 3; ++i)
    {
        const auto& row = printed[header + 1 + 2 * i];
        EXPECT_TRUE (row.startsWith (rows[i][0])) << row;
        EXPECT_TRUE (std::regex_search (row.toStdString(), time)) << row;
        EXPECT_EQ (printed[header + 2 + 2 * i], rows[i][1]);
    }
}

// A bench of eight units on devices that answer inside the send: eight
// workers side by side (the thread-checked build runs this too). Each unit
// completes, with its own flash and its own log. The images are read and verified once for the
// whole bench, and every unit sends those bytes, even when the files change
// on disk once they have been read.
TEST_F (BenchCommandLine, UpdateAllOnABenchOfEight)
{
    for (int n = 1; n <= 8; ++n)
        bench.unit ("K4x Unit " + juce::String (n));
    auto counting = std::make_shared<CountingResources> (images.get());
    counting->replaceAfterReading = true;
    resources = counting;
    EXPECT_EQ (run ({ "--update", "--all" }), CommandLine::completed) << err.str();
    for (const auto& [name, device] : bench.devices)
        EXPECT_EQ (test::firstWrongRegion (device->getFlash()), nullptr) << name;
    EXPECT_EQ (logFiles(), 8);
    const auto printed = lines (out);
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE (printed.contains ("[" + juce::String (n) + "] " + UpdateTexts::completed)) << n << "\n" << out.str();
    const std::map<juce::String, int> once { { "FS", 1 }, { "Main", 1 }, { "MAIN_INFO", 1 }, { "Preset", 1 } };
    EXPECT_EQ (counting->opened, once) << "each image's digest computed once for the bench";
    EXPECT_EQ (counting->readForKeeping, once) << "each image read once for the bench";
}

// Ctrl-C stops every unit: nothing more is sent to any, each log says so.
TEST_F (BenchCommandLine, InterruptingStopsEveryUnit)
{
    bench.unit ("K4x A", 0x6E, true, {}, {}, 5).unit ("K4x B", 0x6E, true, {}, {}, 5);
    struct Interrupter : juce::Thread
    {
        DeviceEmulator& device;
        explicit Interrupter (DeviceEmulator& d) : Thread ("interrupter"), device (d) {}
        void run() override
        {
            while (device.getLog().size() < 20 && ! threadShouldExit())
                sleep (2);
            if (! threadShouldExit())
                test::pressCtrlC();
        }
    } interrupter (*bench.devices["K4x A"]);
    interrupter.startThread();
    EXPECT_EQ (run ({ "--update", "--all" }), CommandLine::interrupted);
    interrupter.stopThread (1000);

    std::map<juce::String, size_t> sent;
    for (const auto& [name, device] : bench.devices)
        sent[name] = device->getLog().size();
    test::runMessageLoopUntil ([] { return false; }, 200);
    for (const auto& [name, device] : bench.devices)
    {
        EXPECT_EQ (device->getLog().size(), sent[name]) << name << ": nothing is sent after the interruption";
        EXPECT_NE (device->getLog().back().kind, FaultScript::RequestKind::completion) << name;
    }
    // Each unit's log ends with what its update had done: the unit that had
    // taken 20 requests was erased; the other may still have been before
    // its first erase when Ctrl-C came (on a busy machine it lags behind).
    const auto files = logs.get().findChildFiles (juce::File::findFiles, false, "update-*.log");
    ASSERT_EQ (files.size(), 2);
    int needingAnUpdate = 0;
    for (const auto& file : files)
    {
        const auto text = file.loadFileAsString();
        const bool erased = text.contains (" send erase ");
        needingAnUpdate += erased ? 1 : 0;
        EXPECT_TRUE (text.trimEnd().endsWith (erased ? "end: interrupted; the device needs a new update"
                                                     : "end: interrupted; nothing on the device changed"))
            << file.getFileName() << "\n" << text;
    }
    EXPECT_GE (needingAnUpdate, 1) << "the unit that took 20 requests was erased";
    const auto printed = lines (out);
    const int header = printed.indexOf ("Unit  Result" + juce::String::repeatedString (" ", 63) + "Time");
    ASSERT_GE (header, 0) << out.str();
    EXPECT_TRUE (printed[header + 1].startsWith ("1     Update interrupted")) << out.str();
}

// --json: standard output holds only JSON objects, one a line, with the keys
// the README documents; what people read goes to standard error.
TEST_F (BenchCommandLine, JsonLinesForScripts)
{
    const auto records = [this]
    {
        std::vector<juce::var> parsed;
        for (const auto& line : juce::StringArray::fromLines (juce::String (out.str()).trimEnd()))
        {
            juce::var value;
            EXPECT_TRUE (juce::JSON::parse (line, value).wasOk()) << "not JSON: " << line;
            EXPECT_TRUE (value.isObject()) << line;
            parsed.push_back (value);
        }
        return parsed;
    };

    bench.loopback().unit ("K4x A").unit ("Synth", 0x01020304).unit ("K4x B", 0x6E, false, "B in", "B out");
    EXPECT_EQ (run ({ "--list", "--json" }), CommandLine::completed);
    auto found = records();
    ASSERT_EQ (found.size(), 8u) << out.str();   // four inputs, four outputs
    EXPECT_EQ (found[0]["record"].toString(), "port");
    EXPECT_EQ (found[0]["direction"].toString(), "input");
    EXPECT_EQ (found[4]["direction"].toString(), "output");
    EXPECT_EQ (found[7]["name"].toString(), "B out");
    EXPECT_TRUE (found[7]["id"].toString().isNotEmpty());
    EXPECT_EQ (err.str(), "");

    EXPECT_EQ (run ({ "--find", "--json" }), CommandLine::completed);
    found = records();
    ASSERT_EQ (found.size(), 3u) << out.str();
    struct Answer { const char* input; const char* output; bool accepted; const char* family; };
    const Answer answers[] = { { "K4x A", "K4x A", true, "6E 00" }, { "Synth", "Synth", false, "04 03" }, { "B in", "B out", true, "6E 00" } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (found[i]["record"].toString(), "unit");
        EXPECT_EQ (found[i]["input"].toString(), answers[i].input);
        EXPECT_EQ (found[i]["output"].toString(), answers[i].output);
        EXPECT_EQ ((bool) found[i]["accepted"], answers[i].accepted);
        EXPECT_EQ (found[i]["identity"]["family"].toString(), answers[i].family);
        EXPECT_TRUE (found[i]["input_id"].toString().isNotEmpty() && found[i]["output_id"].toString().isNotEmpty());
        EXPECT_EQ (found[i]["identity"]["revision"].toString(), "02 00 00 00");
    }
    EXPECT_TRUE (err.str().find ("Yorl K4x unit") != std::string::npos) << "the lines for people: " << err.str();

    // Every unit, one not in its update mode: a record each, in unit order.
    EXPECT_EQ (run ({ "--update", "--all", "--json" }), CommandLine::notInUpdateMode);
    found = records();
    ASSERT_EQ (found.size(), 2u) << out.str();
    struct Updated { const char* input; int status; const char* result; };
    const Updated updated[] = { { "K4x A", CommandLine::completed, UpdateTexts::completed },
                                { "B in", CommandLine::notInUpdateMode, UpdateTexts::notInUpdateMode } };
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (found[i]["record"].toString(), "update");
        EXPECT_EQ ((int) found[i]["unit"], (int) i + 1);
        EXPECT_EQ (found[i]["input"].toString(), updated[i].input);
        EXPECT_TRUE (found[i]["input_id"].toString().isNotEmpty() && found[i]["output_id"].toString().isNotEmpty());
        EXPECT_EQ ((int) found[i]["status"], updated[i].status);
        EXPECT_EQ (found[i]["result"].toString(), updated[i].result);
        EXPECT_EQ (found[i]["identity"]["member"].toString(), "00 00");
        EXPECT_GE ((double) found[i]["seconds"], 0.0);
        EXPECT_TRUE (found[i].hasProperty ("max_rate") && found[i]["max_rate"].isVoid()) << "unpaced";
        EXPECT_TRUE (juce::File (found[i]["log"].toString()).existsAsFile()) << found[i]["log"].toString();
    }
    EXPECT_TRUE (err.str().find ("Unit  Result") != std::string::npos) << "the table goes to standard error";

    // Nothing found: one record that says why, with the status.
    bench = Bench();
    bench.loopback().silent ("Silent");
    EXPECT_EQ (run ({ "--update", "--json" }), CommandLine::portError);
    found = records();
    ASSERT_EQ (found.size(), 1u) << out.str();
    EXPECT_EQ (found[0]["record"].toString(), "error");
    EXPECT_EQ ((int) found[0]["status"], CommandLine::portError);
    EXPECT_TRUE (found[0]["message"].toString().startsWith ("No unit answered on any of the 2 MIDI outputs.")) << out.str();
}

// Every line about a unit carries its number when several run, those about
// its log too.
TEST_F (BenchCommandLine, EveryLineAboutAUnitCarriesItsNumber)
{
    logs.file ("taken").replaceWithText ("a file where the log folder would be");
    logFolder = logs.file ("taken").getChildFile ("yorl-updater");
    bench.unit ("K4x A").unit ("K4x B", 0x6E, false);
    EXPECT_EQ (run ({ "--update", "--all" }), CommandLine::notInUpdateMode);
    const auto errors = lines (err);
    // A message too long for a line goes on below, the number on each line.
    auto messages = juce::String (err.str());
    for (const char* unit : { "[1] ", "[2] " })
        messages = messages.replace (":\n" + juce::String (unit) + "  ", ": ");
    for (const char* unit : { "[1] ", "[2] " })
    {
        const auto said = unit + juce::String ("No update log is kept: the folder ") + logFolder.getFullPathName() + " cannot be made";
        int times = 0;
        for (const auto& line : juce::StringArray::fromLines (messages))
            times += line.startsWith (said) ? 1 : 0;
        EXPECT_EQ (times, 1) << unit << "\n" << err.str();
    }
    int withoutNumber = 0;
    const auto printed = lines (out);
    for (const auto& line : errors)
        withoutNumber += line.startsWith ("[") ? 0 : 1;
    EXPECT_EQ (withoutNumber, 0) << err.str();
    for (int i = 0; i < printed.indexOf ("Unit  Result" + juce::String::repeatedString (" ", 63) + "Time"); ++i)
    {
        if (! printed[i].startsWith ("Looking for units") && ! printed[i].startsWith ("Yorl K4x unit") && ! printed[i].startsWith ("  "))
        {
            EXPECT_TRUE (printed[i].startsWith ("[")) << printed[i];
        }
    }
}
