// The command line through the MIDI seam: against the emulated device, and on
// fake port lists for the choice of ports.
#include "cli/CommandLine.h"
#include "cli/CommandLineOptions.h"
#include "cli/CompactView.h"
#include "cli/ResultTable.h"
#include "cli/Console.h"
#include "cli/ProgressDisplay.h"
#include "codec/SysExRequests.h"
#include "device/DeviceFirmData.h"
#include "device/ProgramInfo.h"
#include "emulator/EmulatorCommandLine.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/SimulatedClock.h"
#include "updatelog/UpdateLog.h"
#include "support/TestSupport.h"
#include "text/ShownText.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <csignal>
#include <regex>
#include <set>
#include <sstream>

namespace
{
using Kind = FaultScript::RequestKind;

struct CommandLineFixture : ::testing::Test
{
    test::TempFolder folder;
    std::ostringstream out, err;
    PanelServices::PollLimits polls { 30, 30, 0.0 };   // the emulated device has no cable unless a test gives one
    std::shared_ptr<SimulatedClock> clock;             // simulated time, when a test sets one
    bool terminal = false;
    int columns = 0;
    double quietNoticeMs = 10000;
    std::shared_ptr<UpdateLog> log;   // none unless a test sets one
    bool oneStream = false;           // standard error into `out` too, as on a terminal: their order shows

    void SetUp() override { folder.copyShippedImages(); }

    int run (const juce::StringArray& args, std::shared_ptr<MidiDeviceSystem> midi)
    {
        out.str ({});
        err.str ({});
        CommandLine::Environment env;
        env.services = test::makeServices (std::move (midi), folder.get(), nullptr);
        env.services.pollLimits = polls;
        if (clock != nullptr)
            env.services.clock = clock;
        if (log != nullptr)
            env.services.updateListeners.push_back (log);
        env.out = &out;
        env.err = oneStream ? &out : &err;
        env.terminal = terminal;
        env.columns = [this] { return columns; };
        env.quietNoticeMs = quietNoticeMs;
        env.runMessageLoopUntil = [] (const std::function<bool()>& done) { test::runMessageLoopUntil (done, test::wholeUpdateMs); };
        const int status = CommandLine::run (args, std::move (env));
        // Every message of every run within 80 columns (on a terminal the
        // progress line is fitted to its width instead).
        if (columns == 0 || columns >= 80)
        {
            for (const auto* printed : { &out, &err })
            {
                EXPECT_EQ (test::linesWiderThan80 (printed->str(), { folder.get(), log != nullptr ? log->getFolder() : juce::File() }),
                           juce::StringArray())
                    << args.joinIntoString (" ");
            }
        }
        return status;
    }

    // The emulated device, answering inside the send.
    std::shared_ptr<DeviceEmulator> device;
    std::shared_ptr<EmulatorMidiSystem> emulated (const char* faults = "", std::uint32_t identity = 0x6E,
                                                   bool inUpdateMode = true, int replyDelayMs = 0)
    {
        DeviceEmulator::Options options;
        options.identity = identity;
        options.inUpdateMode = inUpdateMode;
        juce::String error;
        EXPECT_TRUE (FaultScript::parse (faults, options.faults, error)) << error;
        device = std::make_shared<DeviceEmulator> (options);
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = replyDelayMs == 0;
        midiOptions.replyDelayMs = replyDelayMs;
        return std::make_shared<EmulatorMidiSystem> (device, midiOptions);
    }

    static juce::StringArray lines (const std::ostringstream& stream)
    {
        auto result = juce::StringArray::fromLines (juce::String (stream.str()));
        result.removeEmptyStrings();
        return result;
    }
};
} // namespace

TEST (CommandLineChoice, OptionsAskForTheCommandLineOtherArgumentsOpenTheWindow)
{
    struct Case { juce::StringArray args; bool commandLine; };
    const Case cases[] = {
        { {},                                  false },
        { { "an-argument-is-ignored" },        false },
        { { "--frobnicate" },                  true },    // a usage error, not the window
        { { "--verison" },                     true },
        { { "-psn_0_1234" },                   false },   // what macOS passes to an app it opens
        { { "--list" },                        true },
        { { "--update", "--port", "K4x" },     true },
        { { "--help" },                        true },
        { { "--version" },                     true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::wanted (c.args), c.commandLine) << c.args.joinIntoString (" ");
}

TEST_F (CommandLineFixture, WholeUpdate)
{
    EXPECT_EQ (run ({ "--update", "--port", "K4x" }, emulated()), CommandLine::completed) << err.str();
    EXPECT_EQ (test::firstWrongRegion (device->getFlash()), nullptr);
    EXPECT_EQ (device->getLog().back().kind, Kind::completion);

    // Not a terminal: what is updated with what (on two lines within 80
    // columns), a line per tenth, then the box's text.
    const auto printed = lines (out);
    ASSERT_EQ (printed.size(), 13) << out.str();
    EXPECT_EQ (printed[0], "Updating the device on \"K4x Emulator\" / \"K4x Emulator\"");
    const juce::String total (test::shippedImagesTotal());
    EXPECT_EQ (printed[1], "  with " + myProduct + " (" + total + " bytes).");
    for (int tenth = 1; tenth <= 10; ++tenth)
    {
        EXPECT_TRUE (printed[tenth + 1].trimStart().startsWith (juce::String (tenth * 10) + "%")) << printed[tenth + 1];
    }
    EXPECT_TRUE (printed[11].contains (total + "/" + total + " bytes")) << printed[11];
    EXPECT_EQ (printed[12], UpdateTexts::completed);
    for (const auto& line : printed)
        EXPECT_LE (line.length(), 80) << line;
    EXPECT_EQ (err.str(), "");
}

TEST_F (CommandLineFixture, EveryFailureEndsWithTheBoxTextAndItsStatus)
{
    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<MidiDeviceSystem>()> midi;
        const char* text;
        int status;
        std::function<void()> prepare = [] {};
        const char* printedBefore = nullptr;   // an earlier box's text
        bool erased = false;                   // then the line after the box says the device needs an update
        bool slower = false;                   // then the lines after it suggest --max-rate
    };
    auto failingOutput = []
    {
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = midi->outputs = test::devices ({ "K4x" });
        midi->failingOutputs.add ("id:K4x");
        return midi;
    };
    const Case cases[] = {
        { "identity unanswered",  [&] { return emulated ("drop:identity#1"); },       UpdateTexts::timeOut[0],                CommandLine::timedOut },
        { "unknown device",       [&] { return emulated ("", 0x0100006E); },          UpdateTexts::illegalDevice,             CommandLine::illegalDevice },
        { "not in update mode",   [&] { return emulated ("", 0x6E, false); },         UpdateTexts::notInUpdateMode,           CommandLine::notInUpdateMode },
        { "packet refused",       [&] { return emulated ("status:code#2=255"); },     UpdateTexts::transferError,             CommandLine::transferError, [] {}, nullptr, true },
        { "packet unanswered 7x", [&] { return emulated ("drop:code#2x7"); },         UpdateTexts::timeOut[3],                CommandLine::timedOut, [] {}, nullptr, true, true },
        { "completion refused",   [&] { return emulated ("status:completion#1=11"); }, UpdateTexts::transferError,            CommandLine::transferError, [] {}, nullptr, true },
        { "output does not open", failingOutput,                                      UpdateTexts::outputNotOpened,           CommandLine::portError },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.copyShippedImages();
        c.prepare();
        EXPECT_EQ (run ({ "--update", "--port", "K4x" }, c.midi()), c.status);
        auto errors = lines (err);
        ASSERT_FALSE (errors.isEmpty());
        if (c.slower)
        {
            ASSERT_GE (errors.size(), 3);
            EXPECT_EQ (errors[errors.size() - 2], "Each of 7 sends of a full packet went unanswered. If the MIDI");
            EXPECT_EQ (errors[errors.size() - 1], "interface loses long messages, try again slower: --max-rate 3000.");
            errors.removeRange (errors.size() - 2, 2);
        }
        if (c.erased)
        {
            EXPECT_EQ (errors[errors.size() - 1], "The device now needs a new update: its firmware is incomplete.");
            errors.remove (errors.size() - 1);
            ASSERT_FALSE (errors.isEmpty());
        }
        EXPECT_EQ (errors[errors.size() - 1], c.text);
        EXPECT_FALSE (juce::String (out.str()).contains ("completed"));
        if (c.printedBefore != nullptr)
        {
            EXPECT_EQ (errors[0], c.printedBefore);
        }
    }
}

TEST_F (CommandLineFixture, PortsByIdentifierWholeNameOrAPartOnlyOneNameHas)
{
    // Two units of one make: their ports share a name and differ by identifier.
    const auto twins = [] { return juce::Array<juce::MidiDeviceInfo> ({ juce::MidiDeviceInfo ("Midi Through Port-0", "14:0"),
                                                                       juce::MidiDeviceInfo ("K4x MIDI 1", "24:0"),
                                                                       juce::MidiDeviceInfo ("K4x MIDI 1", "28:0") }); };
    struct Case
    {
        std::vector<const char*> args;   // UTF-8
        juce::Array<juce::MidiDeviceInfo> ports;
        const char* input;      // identifier opened, or null
        const char* output;
        int status;             // when none is opened
        juce::StringArray listed;   // the lines the error lists
    };
    const Case cases[] = {
        { { "--port", "MIDI 1" },   test::devices ({ "Midi Through Port-0", "K4x MIDI 1", "K4x MIDI 2" }), "id:K4x MIDI 1", "id:K4x MIDI 1", 0, {} },
        { { "--input", "k4x midi 2", "--output", "synth" }, test::devices ({ "K4x MIDI 1", "K4x MIDI 2", "Synth" }), "id:K4x MIDI 2", "id:Synth", 0, {} },
        { { "--port", "K4x" },      test::devices ({ "K4x", "K4x 2" }),                                     "id:K4x", "id:K4x", 0, {} },
        // Identifiers as --list prints them, with or without the brackets.
        { { "--port", "[id:K4x 2]" }, test::devices ({ "K4x", "K4x 2" }),                                   "id:K4x 2", "id:K4x 2", 0, {} },
        { { "--input", "28:0", "--output", "[24:0]" }, twins(),                                             "28:0", "24:0", 0, {} },
        // Case ignored the Unicode way: accents, and folds that change a length.
        { { "--port", "émulateur" }, test::devices ({ "Midi Through Port-0", "K4x Émulateur" }),           "id:K4x Émulateur", "id:K4x Émulateur", 0, {} },
        { { "--port", "ÅNGSTRÖM" },  test::devices ({ "Midi Through Port-0", "Ångström" }),                "id:Ångström", "id:Ångström", 0, {} },
       #if ! JUCE_WINDOWS   // full folding (ICU); Windows' lower-casing keeps "ß"
        { { "--port", "STRASSE" },   test::devices ({ "Midi Through Port-0", "Straße 1" }),                "id:Straße 1", "id:Straße 1", 0, {} },
       #endif
        { { "--port", "ΣΥΝΘ" },      test::devices ({ "Midi Through Port-0", "συνθ 1" }),                  "id:συνθ 1", "id:συνθ 1", 0, {} },
        // A name several ports share is ambiguous, whole or in part.
        { { "--port", "K4x MIDI 1" }, twins(), nullptr, nullptr, CommandLine::usage,
          { "  K4x MIDI 1  [24:0]", "  K4x MIDI 1  [28:0]" } },
        { { "--port", "k4x midi 1" }, twins(), nullptr, nullptr, CommandLine::usage,
          { "  K4x MIDI 1  [24:0]", "  K4x MIDI 1  [28:0]" } },
        { { "--port", "K4x" },      test::devices ({ "Midi Through Port-0", "K4x MIDI 1", "K4x MIDI 2" }), nullptr, nullptr, CommandLine::usage,
          { "  K4x MIDI 1  [id:K4x MIDI 1]", "  K4x MIDI 2  [id:K4x MIDI 2]" } },
        { { "--port", "Nope" },     test::devices ({ "Midi Through Port-0", "K4x MIDI 1" }),               nullptr, nullptr, CommandLine::portError,
          { "  Midi Through Port-0  [id:Midi Through Port-0]", "  K4x MIDI 1  [id:K4x MIDI 1]" } },
        { { "--port", "[24:1]" },   twins(), nullptr, nullptr, CommandLine::portError,
          { "  Midi Through Port-0  [14:0]", "  K4x MIDI 1  [24:0]", "  K4x MIDI 1  [28:0]" } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray args ("--update");
        for (const auto* arg : c.args)
            args.add (juce::String::fromUTF8 (arg));
        SCOPED_TRACE (args.joinIntoString (" "));
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = midi->outputs = c.ports;
        const int status = run (args, midi);

        if (c.input != nullptr)
        {
            EXPECT_EQ (midi->openedInputs, juce::StringArray (juce::String::fromUTF8 (c.input)));
            EXPECT_EQ (midi->openedOutputs, juce::StringArray (juce::String::fromUTF8 (c.output)));
            EXPECT_EQ (status, CommandLine::timedOut) << "the fake device never answers";
        }
        else
        {
            EXPECT_EQ (status, c.status);
            EXPECT_TRUE (midi->openedInputs.isEmpty());
            auto errors = lines (err);
            ASSERT_GE (errors.size(), 1);
            EXPECT_TRUE (errors[0].contains (c.status == CommandLine::usage ? "is ambiguous" : "is not there")) << errors[0];
            errors.removeRange (0, 1);
            EXPECT_EQ (errors, c.listed);
        }
    }
}

// An input's identifier and its output's may differ (the emulated device's
// do): --port with either takes the pair of that name.
TEST_F (CommandLineFixture, PortByTheIdentifierOfOneSide)
{
    for (const char* given : { "[emulator-out]", "emulator-out", "emulator-in", "[emulator-in]" })
    {
        SCOPED_TRACE (given);
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs.add (juce::MidiDeviceInfo ("K4x Emulator", "emulator-out"));
        midi->outputs.add (juce::MidiDeviceInfo ("K4x Emulator", "emulator-in"));
        EXPECT_EQ (run ({ "--update", "--port", given }, midi), CommandLine::timedOut) << err.str();
        EXPECT_EQ (midi->openedInputs, juce::StringArray ("emulator-out"));
        EXPECT_EQ (midi->openedOutputs, juce::StringArray ("emulator-in"));
    }
}

TEST_F (CommandLineFixture, ListWithAndWithoutAMidiService)
{
    auto midi = std::make_shared<test::FakeMidiSystem>();
    midi->inputs = test::devices ({ "Midi Through Port-0", "K4x MIDI 1" });
    EXPECT_EQ (run ({ "--list" }, midi), CommandLine::completed);
    EXPECT_EQ (lines (out), juce::StringArray ({ "input: Midi Through Port-0  [id:Midi Through Port-0]",
                                                 "input: K4x MIDI 1  [id:K4x MIDI 1]", "output: none" }));

    midi->problem = "the ALSA sequencer /dev/snd/seq is missing";
    for (const juce::StringArray& args : { juce::StringArray ("--list"), juce::StringArray ({ "--update", "--port", "K4x" }) })
    {
        EXPECT_EQ (run (args, midi), CommandLine::portError);
        EXPECT_EQ (out.str(), "");
        EXPECT_EQ (lines (err), juce::StringArray ("No MIDI service: the ALSA sequencer /dev/snd/seq is missing."));
    }
    // A long reason goes on below, within 80 columns (the fixture checks every width).
    midi->problem = "the ALSA sequencer /dev/snd/seq is not accessible to this user (on most systems the \"audio\" group may use it)";
    EXPECT_EQ (run ({ "--list" }, midi), CommandLine::portError);
    EXPECT_EQ (lines (err).joinIntoString ("\n"),
               "No MIDI service: the ALSA sequencer /dev/snd/seq is not accessible to this user\n"
               "  (on most systems the \"audio\" group may use it).");
}

TEST_F (CommandLineFixture, HelpAndVersion)
{
    auto midi = std::make_shared<test::FakeMidiSystem>();
    EXPECT_EQ (run ({ "--help" }, midi), CommandLine::completed);
    const auto help = juce::StringArray::fromLines (juce::String (out.str()));
    for (const auto& line : help)
    {
        EXPECT_LE (line.length(), 80) << line;
        // An option and its text apart: "  --max-rate BYTES with ..." reads as one.
        if (! line.startsWith ("  --"))
            continue;
        auto text = line.substring (2).fromFirstOccurrenceOf (" ", false, false);   // after the option
        if (juce::CharacterFunctions::isUpperCase (text[0]))
            text = text.fromFirstOccurrenceOf (" ", false, false);                   // after its value's name
        EXPECT_TRUE (text.isEmpty() || text.startsWithChar (' ')) << "two spaces at least: " << line;
    }
    // Each status and each option on a line of its own.
    for (const char* start : { "0    completed", "3    time out", "4    illegal device", "5    device not in its update mode",
                               "6    transfer error", "7    firmware image", "8    no MIDI service",
                              #if JUCE_WINDOWS
                               "130  interrupted (Ctrl-C, Ctrl-Break, the console closed)",
                              #else
                               "130  interrupted (Ctrl-C, SIGTERM, SIGHUP)",
                              #endif
                               "--help           this text",
                               "--version        the program's version" })
    {
        bool found = false;
        for (const auto& line : help)
            found = found || line.trim().startsWith (start);
        EXPECT_TRUE (found) << start;
    }

    EXPECT_EQ (run ({ "--version" }, midi), CommandLine::completed);
    EXPECT_EQ (lines (out), juce::StringArray (ProgramInfo::versionLine()));
}

// An interface that forwards at DIN speed from a small buffer drops the bytes
// of a long message that come faster: every full Code packet arrives broken at
// full speed. Without an option the update finds a rate that gets through
// after the first full packet's first two sends, says so in one line and
// completes; --max-rate below DIN's rate gets every packet through whole and
// once each, and nothing is searched; --max-rate above it is kept too, and the
// first full packet arrives broken seven times. Simulated time, the program's
// own waits.
TEST_F (CommandLineFixture, LongMessagesGetThroughAnInterfaceThatDropsBytes)
{
    struct Case { juce::StringArray args; CommandLine::Status status; int broken; int rateLines; };
    const Case cases[] = {
        { { "--update", "--port", "K4x" },                        CommandLine::completed, 2, 1 },
        { { "--update", "--port", "K4x", "--max-rate", "3000" },  CommandLine::completed, 0, 0 },
        { { "--update", "--port", "K4x", "--max-rate", "20000" }, CommandLine::timedOut,  7, 0 },
        { { "--update", "--port", "K4x", "--json" },              CommandLine::completed, 2, 1 },
        { { "--update", "--port", "K4x", "--max-rate", "3000", "--json" }, CommandLine::completed, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        polls = {};
        out.str ({});
        err.str ({});
        clock = std::make_shared<SimulatedClock>();
        device = std::make_shared<DeviceEmulator>();
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.linkBytesPerSecond = EmulatorCommandLine::dinBytesPerSecond;
        midiOptions.linkBufferBytes = 1024;
        midiOptions.clock = clock;
        EXPECT_EQ (run (c.args, std::make_shared<EmulatorMidiSystem> (device, midiOptions)), c.status) << err.str();

        std::map<std::uint32_t, int> sends;
        int lost = 0;
        for (const auto& r : device->getLog())
            if (r.kind == Kind::code)
            {
                ++sends[r.address];
                lost += r.lost ? 1 : 0;
            }
        EXPECT_EQ (lost, c.broken);
        if (c.status == CommandLine::completed)
        {
            EXPECT_EQ (test::firstWrongRegion (device->getFlash()), nullptr);
            for (const auto& [address, count] : sends)
                EXPECT_LE (count, 1 + c.broken) << "packet at 0x" << std::hex << address;
        }
        // With --json the line is for people (standard error), and the record carries the rate the sends kept to.
        const bool json = c.args.contains ("--json");
        int rateLines = 0;
        for (const auto& line : lines (json ? err : out))
            rateLines += line == "Sending no faster than 3000 bytes a second from now on:" ? 1 : 0;
        EXPECT_EQ (rateLines, c.rateLines) << out.str() << err.str();

        // The time left follows the rate the sends keep to (the display's own
        // clock is the real one; the update's, simulated, is far faster).
        if (c.status == CommandLine::completed && ! json)
        {
            int tenths = 0;
            for (const auto& line : lines (out))
            {
                auto words = juce::StringArray::fromTokens (line, " /", "");
                words.removeEmptyStrings();
                if (! line.endsWith (" left") || words.size() < 6)
                    continue;
                const int written = words[1].getIntValue(), total = words[2].getIntValue();
                const auto left = juce::StringArray::fromTokens (words[words.size() - 2], ":", "");
                const int seconds = left[0].getIntValue() * 60 + left[1].getIntValue();
                const double atTheRate = (total - written) * (double) SysExRequests::codePacketWireBytes (4096) / 4096.0 / 3000;
                EXPECT_GE (seconds, (int) atTheRate - 1) << line;
                ++tenths;
            }
            EXPECT_GE (tenths, 8) << out.str();
        }
        if (json)
        {
            const auto record = juce::JSON::parse (lines (out).joinIntoString ("\n"));
            EXPECT_EQ ((int) record["max_rate"], 3000) << out.str();
        }
    }
}

// A mistake in the options is a usage error, found before anything else: here
// the MIDI service is gone and the images are missing, and neither is reported.
TEST_F (CommandLineFixture, OptionMistakesComeFirst)
{
    struct Case { juce::StringArray args; const char* says; };
    const Case cases[] = {
        { { "--update", "--input", "A" },                          "needs both ports" },
        { { "--update", "--output", "A" },                         "needs both ports" },
        { { "--find", "--all" },                                   "--all goes with --update" },
        { { "--update", "--all", "--port", "A" },                  "does not go with --port" },
        { { "--update", "--all", "--all" },                        "--all is given twice" },
        { { "--find", "--update" },                                "--find and --update do not go together" },
        { { "--find", "--port", "A" },                             "--port goes with --update" },
        { { "--update", "--port" },                                "--port needs a port name" },
        { { "--update", "--port", "--list" },                      "--port needs a port name" },
        { { "--port", "A" },                                       "--port goes with --update" },
        { { "--list", "--bogus" },                                 "unknown option --bogus" },
        { { "--frobnicate" },                                      "unknown option --frobnicate" },
        { { "--verison" },                                         "unknown option --verison" },
        { { "--update", "--port", "A", "--input", "B" },           "--port names both ports" },
        { { "--update", "--input", "B", "--port", "A" },           "--port names both ports" },
        { { "--list", "--update", "--port", "A" },                 "--list and --update do not go together" },
        { { "--update", "--port", "A", "--list" },                 "--update and --list do not go together" },
        { { "--help", "--version" },                               "--help and --version do not go together" },
        { { "--update", "--port", "A", "--port", "B" },            "--port is given twice" },
        { { "--update", "--input", "A", "--output", "B", "--input", "C" }, "--input is given twice" },
        { { "--list", "--list" },                                  "--list is given twice" },
        { { "-h", "--help" },                                      "--help is given twice" },
        { { "--version", "--json" },                               "--json goes with --list, --find or --update" },
        { { "--json" },                                            "--json goes with --list, --find or --update" },
        { { "--list", "--json", "--json" },                        "--json is given twice" },
        { { "--find", "--max-rate", "1000" },                      "--max-rate goes with --update" },
        { { "--update", "--max-rate" },                            "--max-rate needs a number of bytes a second" },
        { { "--update", "--max-rate", "299" },                     "300 to 1000000" },
        { { "--update", "--max-rate", "1000001" },                 "300 to 1000000" },   // the limit is said
        { { "--update", "--max-rate", "fast" },                    "--max-rate needs a number" },
        { { "--update", "--max-rate", "-5" },                      "--max-rate needs a number" },
        { { "--update", "--max-rate", "99999999999" },             "--max-rate needs a number" },
        { { "--update", "--max-rate", "500", "--max-rate", "600" }, "--max-rate is given twice" },
    };
    auto midi = std::make_shared<test::FakeMidiSystem>();
    midi->inputs = midi->outputs = test::devices ({ "A", "B", "C" });
    midi->problem = "the ALSA sequencer /dev/snd/seq is missing";
    folder.file ("FS.BIN").deleteFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        EXPECT_EQ (run (c.args, midi), CommandLine::usage);
        EXPECT_EQ (out.str(), "");
        // The mistake on a line, the pointer to the help after it, on the
        // line's end where it fits 80 columns, else on a line of its own.
        const auto errors = lines (err);
        ASSERT_TRUE (errors.size() == 1 || errors.size() == 2) << err.str();
        if (errors.size() == 2)
        {
            EXPECT_EQ (errors[1], "  (--help shows the options)");
            EXPECT_GT (errors[0].length() + 1 + errors[1].trim().length(), 80) << "apart only where one line is too long";
        }
        EXPECT_TRUE (errors[0].startsWith ("YorlUpdater: ")) << errors[0];
        EXPECT_TRUE (errors[0].contains (c.says)) << errors[0];
        EXPECT_TRUE (errors[errors.size() - 1].endsWith ("(--help shows the options)")) << err.str();
        EXPECT_TRUE (midi->openedInputs.isEmpty());
    }
}

// The options alone: what each sets, and each mistake in full, the first
// found (a wrong option before any combination; of the combinations, the
// ports' before --all's and --all's before --max-rate's).
TEST (CommandLineOptions, WhatEachSetsAndEachMistakeInFull)
{
    using Mode = CommandLineOptions::Mode;
    struct Good { juce::StringArray args; Mode mode; const char* input; const char* output; bool all, json; int maxRate; };
    const Good good[] = {
        { {},                                                   Mode::none,    "",    "",    false, false, 0 },
        { { "-h" },                                             Mode::help,    "",    "",    false, false, 0 },
        { { "--update", "--port", "K4x" },                      Mode::update,  "K4x", "K4x", false, false, 0 },
        { { "--output", "B", "--input", "A", "--update" },      Mode::update,  "A",   "B",   false, false, 0 },
        { { "--update", "--port", "-psn_0_1" },                 Mode::update,  "-psn_0_1", "-psn_0_1", false, false, 0 },   // not an option
        { { "--json", "--all", "--max-rate", "0500", "--update" }, Mode::update, "", "", true, true, 500 },
        { { "--find", "--json" },                               Mode::find,    "",    "",    false, true,  0 },
    };
    for (const auto& g : good)
    {
        SCOPED_TRACE (g.args.joinIntoString (" "));
        CommandLineOptions options;
        juce::String error;
        ASSERT_TRUE (options.parse (g.args, error)) << error;
        EXPECT_EQ (options.mode, g.mode);
        EXPECT_EQ (options.input, g.input);
        EXPECT_EQ (options.output, g.output);
        EXPECT_EQ (options.all, g.all);
        EXPECT_EQ (options.json, g.json);
        EXPECT_EQ (options.maxRate, g.maxRate);
    }

    struct Bad { juce::StringArray args; const char* error; };
    const Bad bad[] = {
        { { "--update", "--input", "" },                        "--input needs a port name" },
        { { "--update", "--output", "A", "--output", "B" },     "--output is given twice" },
        { { "--update", "--port", "A", "--update" },            "--update is given twice" },
        { { "-h", "--version" },                                "-h and --version do not go together; give one of them" },
        { { "--list", "--all", "--bogus" },                     "unknown option --bogus" },
        { { "--update", "--input", "A", "--all" },              "--update needs both ports: --input and --output, or --port" },
        { { "--list", "--port", "A", "--all" },                 "--port goes with --update" },
        { { "--version", "--max-rate", "500", "--all" },        "--all goes with --update" },
        { { "--list", "--max-rate", "500", "--json" },          "--max-rate goes with --update" },
        { { "--update", "--max-rate", "1e3" },                  "--max-rate needs a number of bytes a second, 300 to 1000000" },
        { { "--update", "--output", "A", "--port", "B" },       "--port names both ports; it does not go with --output" },
    };
    for (const auto& b : bad)
    {
        CommandLineOptions options;
        juce::String error;
        EXPECT_FALSE (options.parse (b.args, error)) << b.args.joinIntoString (" ");
        EXPECT_EQ (error, b.error) << b.args.joinIntoString (" ");
    }
}

// An image missing or altered is said before anything else (the MIDI service
// is gone here too), naming the folder searched; nothing claims an update began.
TEST_F (CommandLineFixture, ImageProblemsComeBeforeTheDevice)
{
    const auto textsOf = [] (const char* image) { return *DeviceFirmData::findRegionOfImage (image); };
    struct Case { const char* what; std::function<void()> damage; juce::StringArray boxes; };
    const Case cases[] = {
        { "FS missing",          [&] { folder.file ("FS.BIN").deleteFile(); },          { textsOf ("FS").missingText } },
        { "Preset altered",      [&] { folder.file ("Preset.BIN").appendText ("!"); }, { textsOf ("Preset").mismatchText } },
        { "Main and MAIN_INFO missing", [&] { folder.file ("Main.BIN").deleteFile(); folder.file ("MAIN_INFO.BIN").deleteFile(); },
          { textsOf ("Main").missingText, textsOf ("MAIN_INFO").missingText } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.copyShippedImages();
        c.damage();
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = midi->outputs = test::devices ({ "K4x" });
        midi->problem = "the ALSA sequencer /dev/snd/seq is missing";
        EXPECT_EQ (run ({ "--update", "--port", "K4x" }, midi), CommandLine::imageError);
        EXPECT_EQ (out.str(), "");
        auto expected = c.boxes;
        expected.add ("The firmware images are looked for in " + folder.get().getFullPathName() + ".");
        EXPECT_EQ (lines (err), expected);
        EXPECT_TRUE (midi->openedInputs.isEmpty());
    }
}

// Ctrl-C mid-update ends like closing the window: the worker stops, nothing
// more is sent, and the status says the update was interrupted. What it says
// of the device depends on whether anything was erased yet.
TEST_F (CommandLineFixture, Interrupted)
{
    struct Case { const char* what; size_t requestsBefore; int replyDelayMs; const char* says; bool erased; };
    const Case cases[] = {
        // The identity reply is 3 s late: Ctrl-C comes before it, however long
        // a busy machine takes to deliver it.
        { "while identifying",  1,  3000, "nothing on the device changed",     false },
        { "mid-update",         30, 5,   "needs a new update",                true },
    };
    polls = {};   // the real patience: only the interruption ends these updates
    oneStream = true;
    test::TempFolder logs;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log = std::make_shared<UpdateLog> (logs.get());
        auto midi = emulated ("", 0x6E, true, c.replyDelayMs);
        struct Interrupter : juce::Thread
        {
            DeviceEmulator& device;
            size_t requests;
            Interrupter (DeviceEmulator& d, size_t r) : Thread ("interrupter"), device (d), requests (r) {}
            void run() override
            {
                while (device.getLog().size() < requests && ! threadShouldExit())
                    sleep (2);
                if (! threadShouldExit())
                    test::pressCtrlC();
            }
        } interrupter (*device, c.requestsBefore);
        interrupter.startThread();

        EXPECT_EQ (run ({ "--update", "--port", "K4x" }, midi), CommandLine::interrupted);
        interrupter.stopThread (1000);
        const auto requests = device->getLog().size();
        test::runMessageLoopUntil ([] { return false; }, 200);
        EXPECT_EQ (device->getLog().size(), requests) << "nothing is sent after the interruption";
        EXPECT_NE (device->getLog().back().kind, Kind::completion);
        bool erased = false;
        for (const auto& request : device->getLog())
            erased = erased || request.kind == Kind::erase;
        EXPECT_EQ (erased, c.erased);
        // The outcome, then where the log is: the order of a box's text.
        const auto printed = lines (out);
        ASSERT_GE (printed.size(), 2);
        EXPECT_TRUE (printed[printed.size() - 2].startsWith ("Update interrupted")) << out.str();
        EXPECT_TRUE (printed[printed.size() - 2].contains (c.says)) << out.str();
        EXPECT_EQ (printed[printed.size() - 1], "Update log: " + log->getFile().getFullPathName());
        EXPECT_FALSE (juce::String (out.str()).contains ("completed"));
    }
}

// A reply that keeps the update waiting is not silence: after the quiet time
// the command line says what it waits for and when it gives up; on a terminal
// inside the progress line, otherwise a line each quiet time.
//
// The wait is counted in 1 ms polls, which last longer on a loaded machine,
// while the notices follow the clock: so the test asserts what holds at any
// speed. The wait lasts at least 3.5 s (3500 polls), so at least two notices
// (at 1 s and 2 s) come; each says a longer wait than the one before, and a
// time left no longer than the one before but for a rounding step: the polls
// left at their measured length, which is more than the 3.5 s of 1 ms polls
// where polls last longer (as under Wine) and grows with their average on a
// busy machine. That it reaches 0 as the update gives up is the watcher's own
// test, on simulated time. Every wait speaks: an Identity request's, and the
// marker's after a resend (an Identity request too, with waits of its own).
TEST_F (CommandLineFixture, LongWaitsAreReported)
{
    struct Case
    {
        const char* faults;
        PanelServices::PollLimits polls;
        const char* awaited;
        const char* brief;   // on a terminal
        CommandLine::Status status;
        const char* error;
    };
    const Case cases[] = {
        { "drop:identity#1", { 3500, 30 }, "the identity request", "identity", CommandLine::timedOut, UpdateTexts::timeOut[0] },
        { "lose:code#3, drop:identity#2", { 30, 30, 0.0, 1.5, 3500, 1 }, "the marker after a resend",
          "marker", CommandLine::transferError, UpdateTexts::transferError },
    };
    quietNoticeMs = 1000;
    struct Notice
    {
        int waited, left;
    };
    const auto noticesIn = [] (const std::string& text, const std::regex& pattern)
    {
        std::vector<Notice> notices;
        for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
            notices.push_back ({ std::stoi ((*it)[1]), std::stoi ((*it)[2]) });
        return notices;
    };
    // `repeats`: the same notice may stand more than once (a redrawn line).
    // The wait is said as the clock measured it; the time left is the polls
    // left, at least 1 ms each: on a busy machine (or with Windows' longer
    // sleeps) a poll lasts longer, so the two need not add up to the limit.
    const auto checkNotices = [] (const std::vector<Notice>& notices, size_t atLeast, bool repeats) {
        EXPECT_GE (notices.size(), atLeast);
        Notice previous { 0, notices.empty() ? 0 : notices.front().left };
        for (const auto& n : notices)
        {
            EXPECT_GE (n.waited, previous.waited + (repeats ? 0 : 1)) << "a later notice says a longer wait";
            EXPECT_GE (n.waited, 1) << "nothing is said before the quiet time";
            // The polls' measured length is their average over the wait so
            // far; on a busy machine it can grow between two notices, and the
            // time left with it, by a rounding step: never by more.
            EXPECT_LE (n.left, previous.left + 1) << "the time left follows the polls left";
            previous = n;
        }
    };

    for (const auto& c : cases)
        for (const bool onTerminal : { false, true })
        {
            SCOPED_TRACE (juce::String (c.faults) + (onTerminal ? ", terminal" : ", not a terminal"));
            terminal = onTerminal;
            columns = onTerminal ? 80 : 0;   // a terminal of 80 columns fits the line to them
            polls = c.polls;
            out.str ({});
            err.str ({});
            EXPECT_EQ (run ({ "--update", "--port", "K4x" }, emulated (c.faults)), c.status);
            const auto text = out.str();
            if (onTerminal)
            {
                // The progress line is redrawn in place, so the same notice may
                // stand in it several times.
                const std::regex notice (std::string (c.brief) + ": no reply for ([0-9]+) s, gives up in ([0-9]+) s");
                checkNotices (noticesIn (text, notice), 1, true);
            }
            else
            {
                const auto printed = lines (out);
                ASSERT_GE (printed.size(), 3) << text;
                EXPECT_TRUE (printed[0].startsWith ("Updating the device")) << text;
                EXPECT_TRUE (printed[1].startsWith ("  with ")) << text;
                const std::regex notice ("No reply to " + std::string (c.awaited)
                                         + " for ([0-9]+) s; the update gives up in ([0-9]+) s\\.");
                int notices = 0;
                for (int i = 2; i < printed.size(); ++i)
                {
                    // Nothing else is said in the wait (progress lines come before it).
                    if (printed[i].contains ("%  "))
                        continue;
                    EXPECT_TRUE (std::regex_match (printed[i].toStdString(), notice)) << printed[i];
                    ++notices;
                    EXPECT_LE (printed[i].length(), 80) << printed[i];
                }
                EXPECT_GE (notices, 2) << text;
                checkNotices (noticesIn (text, notice), 2, false);
            }
            EXPECT_TRUE (lines (err).contains (c.error)) << err.str();
        }
}

#ifdef UPDATER_MANUAL_PAGE
// The manual page and --help say the same: every option of the help in the
// manual's synopsis and among its options, and no option the help lacks; every
// exit status of the help among the manual's.
TEST (ManualPage, HasEveryOptionAndStatusOfTheHelp)
{
    const auto page = juce::File (UPDATER_MANUAL_PAGE).loadFileAsString().replace ("\\-", "-");
    ASSERT_TRUE (page.contains (".SH OPTIONS")) << UPDATER_MANUAL_PAGE;
    const auto section = [&page] (const char* name)
    {
        return page.fromFirstOccurrenceOf (juce::String (".SH ") + name + "\n", false, false).upToFirstOccurrenceOf ("\n.SH ", false, false);
    };
    const auto optionsIn = [] (const juce::String& text)
    {
        std::set<std::string> found;
        const std::regex option ("(^|[^-a-z])(--[a-z][-a-z]*|-h)\\b");
        const auto s = text.toStdString();
        for (std::sregex_iterator i (s.begin(), s.end(), option), end; i != end; ++i)
            found.insert ((*i)[2]);
        return found;
    };
    // The manual's options are the tags of its OPTIONS entries (the line after each ".TP").
    juce::String tags;
    const auto optionLines = juce::StringArray::fromLines (section ("OPTIONS"));
    for (int i = 0; i + 1 < optionLines.size(); ++i)
        if (optionLines[i] == ".TP")
            tags << optionLines[i + 1] << "\n";

    const auto help = CommandLine::helpText();
    const auto helpOptions = optionsIn (help.upToFirstOccurrenceOf ("Exit status:", false, false));
    EXPECT_EQ (helpOptions.count ("--json"), 1u);
    EXPECT_EQ (optionsIn (tags), helpOptions) << tags;
    EXPECT_EQ (optionsIn (section ("SYNOPSIS")), helpOptions) << section ("SYNOPSIS");

    const auto statuses = section ("EXIT STATUS");
    for (const auto& line : juce::StringArray::fromLines (help.fromFirstOccurrenceOf ("Exit status:", false, false)))
    {
        const auto status = line.trim().upToFirstOccurrenceOf (" ", false, false);
        if (status.isNotEmpty() && status.containsOnly ("0123456789"))
        {
            EXPECT_TRUE (statuses.contains ("\n.B " + status + "\n")) << status;
        }
    }
    EXPECT_FALSE (page.contains ("other arguments are ignored")) << "a mistyped --option is a usage error";
}
#endif

// Once the outcome is printed the progress is over: its 100 % line, redrawn
// by the display's timer, would otherwise come again below the outcome.
TEST (ProgressLine, NothingAfterTheOutcome)
{
    std::ostringstream out, err;
    Console console (out, err, true, [] { return 80; });
    UpdateWatcher watcher;
    ProgressDisplay display (console, watcher, 100, 10000);
    watcher.progressed (100, 100);
    display.finish();
    console.line (UpdateTexts::completed);
    const auto printed = out.str();
    test::runMessageLoopUntil ([] { return false; }, 1000);   // five redraws' time
    EXPECT_EQ (out.str(), printed);
    EXPECT_TRUE (juce::String (printed).endsWith (juce::String (UpdateTexts::completed) + "\n")) << printed;
}

// The progress line never wraps: on a narrow terminal the rate goes first, then
// the time left, then the line is cut.
TEST (ProgressLine, FitsTheTerminal)
{
    const juce::String progress (" 45%  258048/600000 bytes"), rate ("51.6 kB/s"), left ("0:06 left"),
        waiting ("no reply for 20 s, gives up in 70 s");
    struct Case
    {
        int width;
        juce::String waiting, expected;
    };
    const Case cases[] = {
        { 0, {}, progress + "  " + rate + "  " + left },
        { 79, {}, progress + "  " + rate + "  " + left },
        { 47, {}, progress + "  " + rate + "  " + left },
        { 46, {}, progress + "  " + left },
        { 36, {}, progress + "  " + left },
        { 35, {}, progress },
        { 10, {}, progress.substring (0, 10) },
        { 84, waiting, progress + "  " + rate + "  " + left + "  " + waiting },
        { 83, waiting, progress + "  " + left + "  " + waiting },
        { 73, waiting, progress + "  " + left + "  " + waiting },
        { 72, waiting, progress + "  " + waiting },
        { 62, waiting, progress + "  " + waiting },
        { 40, waiting, (progress + "  " + waiting).substring (0, 40) },
    };
    for (const auto& c : cases)
    {
        const auto line = ProgressDisplay::fit (progress, rate, left, c.waiting, c.width);
        EXPECT_EQ (line, c.expected) << "width " << c.width;
        if (c.width > 0)
        {
            EXPECT_LE (line.length(), c.width);
        }
    }
}

// On a terminal the whole update's output stays within its width: every
// redraw of the progress line, blanks included.
TEST_F (CommandLineFixture, ProgressOnANarrowTerminal)
{
    terminal = true;
    columns = 40;
    auto midi = emulated ("", 0x6E, true, 2);
    EXPECT_EQ (run ({ "--update", "--port", "K4x" }, midi), CommandLine::completed) << err.str();
    const auto text = juce::String (out.str());
    int redraws = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        for (auto piece : juce::StringArray::fromTokens (line, "\r", ""))
        {
            piece = piece.replace ("\x1b[K", "");   // blanks the rest of the line: not a character
            redraws += piece.contains (" bytes") ? 1 : 0;
            if (! piece.startsWith ("Updating the device") && ! piece.startsWith ("  with "))
            {
                EXPECT_LE (piece.length(), 39) << "[" << piece << "]";
            }
        }
    EXPECT_GT (redraws, 0) << text;
    const juce::String total (test::shippedImagesTotal());
    EXPECT_TRUE (text.contains ("100%  " + total + "/" + total + " bytes")) << text;
}

// Every update says where its log is; a log that cannot be kept is said once,
// on standard error, and the update still runs to its end.
TEST_F (CommandLineFixture, WhereTheLogIsOrWhyThereIsNone)
{
    test::TempFolder state;
    state.file ("file").replaceWithText ("x");
    struct Case { const char* what; juce::File folder; const char* errorStart; };
    const Case cases[] = {
        { "a folder that can be written", state.file ("logs"),                          nullptr },
        { "a file where the folder goes", state.file ("file").getChildFile ("logs"),    "No update log is kept: the folder " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log = std::make_shared<UpdateLog> (c.folder);
        EXPECT_EQ (run ({ "--update", "--port", "K4x" }, emulated()), CommandLine::completed);
        const auto printed = lines (out);
        const auto errors = lines (err);
        if (c.errorStart == nullptr)
        {
            EXPECT_EQ (errors, juce::StringArray());
            ASSERT_TRUE (log->getFile().existsAsFile());
            EXPECT_EQ (printed[printed.size() - 1], "Update log: " + log->getFile().getFullPathName());
            EXPECT_TRUE (log->getFile().loadFileAsString().contains ("\nrun from: the command line\n"));
        }
        else
        {
            // One message: its problem (a path in it) on a line of its own
            // where the whole does not fit 80 columns.
            const auto message = juce::String (err.str()).trimEnd().replace (":\n  ", ": ");
            EXPECT_FALSE (message.containsChar ('\n')) << err.str();
            EXPECT_TRUE (message.startsWith (c.errorStart)) << message;
            EXPECT_EQ (printed[printed.size() - 1], UpdateTexts::completed);
        }
    }
}

namespace
{
// What a terminal shows after `text`: carriage return, line feed, cursor up
// (ESC [ n A), erase to the end of the line (ESC [ K) and of the screen (ESC [ J).
juce::StringArray screen (const std::string& text)
{
    std::vector<std::string> lines (1);
    size_t row = 0, column = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r')        { column = 0; }
        else if (c == '\n')   { ++row; column = 0; if (row >= lines.size()) lines.resize (row + 1); }
        else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[')
        {
            size_t j = i + 2, n = 0;
            while (j < text.size() && std::isdigit ((unsigned char) text[j]))
                n = n * 10 + (size_t) (text[j++] - '0');
            if (text[j] == 'A')      row -= std::min (row, std::max<size_t> (n, 1));
            else if (text[j] == 'K') lines[row].resize (std::min (lines[row].size(), column));
            else if (text[j] == 'J') { lines[row].resize (std::min (lines[row].size(), column)); lines.resize (row + 1); }
            i = j;
        }
        else
        {
            if (lines[row].size() <= column)
                lines[row].resize (column + 1, ' ');
            lines[row][column++] = c;
        }
    }
    juce::StringArray result;
    for (const auto& line : lines)
        result.add (line);
    result.removeEmptyStrings();
    return result;
}
} // namespace

// Several units' progress lines stay together below the other lines: a unit's
// message is printed above the block, which is drawn again under it.
TEST (ConsoleBlock, MessagesGoAboveTheProgressLines)
{
    std::ostringstream out;
    Console console (out, out, true, [] { return 80; });
    console.line ("Updating three units.");
    console.progress ("[1]  10%", 0);
    console.progress ("[2]  20%", 1);
    console.progress ("[3]  30%", 2);
    console.progress ("[2]  25%", 1);
    const auto failed = "[2] " + juce::String (UpdateTexts::notInUpdateMode), completed = "[1] " + juce::String (UpdateTexts::completed);
    console.line (failed, true);
    console.progress ("[1] 100%", 0);
    console.line (completed);
    console.progress ("[3]  90%", 2);
    console.endProgress();
    console.line ("done");
    const juce::StringArray expected { juce::String ("Updating three units."), failed, completed, juce::String ("[1] 100%"),
                                       juce::String ("[2]  25%"), juce::String ("[3]  90%"), juce::String ("done") };
    EXPECT_EQ (screen (out.str()), expected);
}

// The table after several units: within 80 columns wherever the names allow,
// every result word and both port names kept (as long as a line allows).
TEST (ResultTable, FitsEightyColumnsKeepingEveryFact)
{
    const juce::String longResult = "Update interrupted: the device did not get all of its firmware and needs a new update.";
    const juce::String longName = "USB MIDI Interface Port 1 (Yorl K4x, serial 0123456789)";
    struct Case { const char* what; juce::String result, input, output; int rowLines; bool fits; };
    const Case cases[] = {
        { "short", UpdateTexts::completed,       "K4x A", "K4x A", 2, true },
        { "a long result", longResult, "K4x A", "K4x A", 3, true },
        { "long port names", UpdateTexts::timeOut[3], longName, longName + " out", 3, true },
        { "a port name longer than a line", UpdateTexts::transferError, longName + longName, "B", 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<UnitUpdate> units;
        units.emplace_back (juce::MidiDeviceInfo (c.input, "in"), juce::MidiDeviceInfo (c.output, "out"));
        units.back().result = c.result;
        units.back().startMs = 1000;
        units.back().endMs = 76000;
        const auto table = ResultTable::lines (units);
        ASSERT_EQ (table.size(), 1 + c.rowLines) << table.joinIntoString ("\n");
        EXPECT_TRUE (table[1].startsWith ("1     ")) << table[1];
        EXPECT_TRUE (table[1].endsWith ("1:15")) << table[1];
        for (const auto& line : table)
        {
            if (c.fits)
            {
                EXPECT_LT (line.length(), 80) << line;
            }
        }
        const auto all = table.joinIntoString (" ");
        for (const auto& word : juce::StringArray::fromTokens (c.result, " ", {}))
            EXPECT_TRUE (all.contains (word)) << word;
        // A name longer than any the system gives (ALSA's are 63 bytes at
        // most) is shown cut, with an ellipsis.
        EXPECT_TRUE (all.contains ("input \"" + ShownText::name (c.input) + "\"")) << all;
        EXPECT_TRUE (all.contains ("output \"" + ShownText::name (c.output) + "\"")) << all;
    }
}

// The compact view of a bench too large for a line per unit: the counts, and
// the slowest running units (the least far first) as many as the width takes.
TEST (CompactView, CountsAndTheSlowestUnits)
{
    using State = CompactView::State;
    struct Case { const char* what; std::vector<State> states; int width; juce::StringArray lines; };
    const Case cases[] = {
        { "all running",
          { { 1, 50, 100 }, { 2, 10, 100 }, { 3, 30, 100 } }, 80,
          { "3 units: 0 done, 3 running, 0 failed", "slowest: [2] 10% [3] 30% [1] 50%" } },
        { "done, failed and running",
          { { 1, 100, 100, true, true }, { 2, 40, 100, true, false }, { 3, 70, 100 }, { 4, 0, 100 } }, 80,
          { "4 units: 1 done, 2 running, 1 failed", "slowest: [4] 0% [3] 70%" } },
        { "as many as the width takes",
          { { 1, 10, 100 }, { 2, 20, 100 }, { 3, 30, 100 }, { 4, 40, 100 } }, 24,
          { "4 units: 0 done, 4 runni", "slowest: [1] 10% [2] 20%" } },
        { "all ended",
          { { 1, 100, 100, true, true }, { 2, 5, 100, true, false } }, 0,
          { "2 units: 1 done, 0 running, 1 failed", "none running" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (CompactView::lines (c.states, c.width), c.lines);
    }

    // Used only where a line per unit, a line for the next failure and the
    // cursor's line do not fit.
    struct Fit { int units, rows; bool compact; };
    for (const auto& f : { Fit { 32, 24, true }, Fit { 22, 24, false }, Fit { 23, 24, true },
                           Fit { 32, 0, false }, Fit { 1, 2, false } })
        EXPECT_EQ (CompactView::needed (f.units, f.rows), f.compact) << f.units << " units, " << f.rows << " rows";
}
