// The command line through the MIDI seam: against the emulated device, and on
// fake port lists for the choice of ports.
#include "app/CommandLine.h"
#include "emulator/EmulatorMidiSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace
{
using Kind = FaultScript::RequestKind;

struct CommandLineFixture : ::testing::Test
{
    test::TempFolder folder;
    std::ostringstream out, err;
    PanelServices::PollLimits polls { 30, 30 };

    void SetUp() override { folder.copyShippedImages(); }

    int run (const juce::StringArray& args, std::shared_ptr<MidiDeviceSystem> midi)
    {
        out.str ({});
        err.str ({});
        CommandLine::Environment env;
        env.services = test::makeServices (std::move (midi), folder.get(), nullptr);
        env.services.pollLimits = polls;
        env.out = &out;
        env.err = &err;
        env.runMessageLoopUntil = [] (const std::function<bool()>& done) { test::runMessageLoopUntil (done, 60000); };
        return CommandLine::run (args, std::move (env));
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
        { { "--any-argument-is-ignored" },     false },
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

    // Not a terminal: a line per tenth, then the box's text.
    const auto printed = lines (out);
    ASSERT_EQ (printed.size(), 12) << out.str();
    EXPECT_TRUE (printed[0].startsWith ("Updating the device on \"K4x Emulator\""));
    for (int tenth = 1; tenth <= 10; ++tenth)
    {
        EXPECT_TRUE (printed[tenth].trimStart().startsWith (juce::String (tenth * 10) + "%")) << printed[tenth];
    }
    EXPECT_TRUE (printed[10].contains ("574555/574555 bytes")) << printed[10];
    EXPECT_EQ (printed[11], "Firmware update completed!");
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
    };
    auto failingOutput = []
    {
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = midi->outputs = test::devices ({ "K4x" });
        midi->failingOutputs.add ("id:K4x");
        return midi;
    };
    const Case cases[] = {
        { "identity unanswered",  [&] { return emulated ("drop:identity#1"); },       "Time out error(1)",                    CommandLine::timedOut },
        { "unknown device",       [&] { return emulated ("", 0x0100006E); },          "Illegal device connected.",            CommandLine::illegalDevice },
        { "not in update mode",   [&] { return emulated ("", 0x6E, false); },         "Please use the firmware update mode.", CommandLine::notInUpdateMode },
        { "packet refused",       [&] { return emulated ("status:code#2=255"); },     "Transfer error occurred.",             CommandLine::transferError },
        { "packet unanswered 7x", [&] { return emulated ("drop:code#2x7"); },         "Time out error(4)",                    CommandLine::timedOut },
        { "completion refused",   [&] { return emulated ("status:completion#1=11"); }, "Transfer error occurred.",            CommandLine::transferError },
        { "FS image missing",     [&] { return emulated(); },                         "Failed to load binary file.",          CommandLine::imageError,
          [&] { folder.file ("FS.BIN").deleteFile(); }, "FS file doesn't exist." },
        { "output does not open", failingOutput,                                      "Can't open MIDI Out device.",          CommandLine::portError },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.copyShippedImages();
        c.prepare();
        EXPECT_EQ (run ({ "--update", "--port", "K4x" }, c.midi()), c.status);
        const auto errors = lines (err);
        ASSERT_FALSE (errors.isEmpty());
        EXPECT_EQ (errors[errors.size() - 1], c.text);
        EXPECT_FALSE (juce::String (out.str()).contains ("completed"));
        if (c.printedBefore != nullptr)
        {
            EXPECT_EQ (errors[0], c.printedBefore);
        }
    }
}

TEST_F (CommandLineFixture, PortsByWholeNameOrByAPartOnlyOneNameHas)
{
    struct Case
    {
        juce::StringArray args;
        std::initializer_list<const char*> ports;
        const char* input;      // identifier opened, or null
        const char* output;
        juce::StringArray listed;   // names the error lists
    };
    const Case cases[] = {
        { { "--port", "MIDI 1" },                        { "Midi Through Port-0", "K4x MIDI 1", "K4x MIDI 2" }, "id:K4x MIDI 1", "id:K4x MIDI 1", {} },
        { { "--input", "k4x midi 2", "--output", "synth" }, { "K4x MIDI 1", "K4x MIDI 2", "Synth" },         "id:K4x MIDI 2", "id:Synth", {} },
        { { "--port", "K4x" },                           { "K4x", "K4x 2" },                                  "id:K4x", "id:K4x", {} },
        { { "--port", "K4x" },                           { "Midi Through Port-0", "K4x MIDI 1", "K4x MIDI 2" }, nullptr, nullptr,
          { "K4x MIDI 1", "K4x MIDI 2" } },
        { { "--port", "Nope" },                          { "Midi Through Port-0", "K4x MIDI 1" },             nullptr, nullptr,
          { "Midi Through Port-0", "K4x MIDI 1" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = midi->outputs = test::devices (c.ports);
        juce::StringArray args ("--update");
        args.addArray (c.args);
        const int status = run (args, midi);

        if (c.input != nullptr)
        {
            EXPECT_EQ (midi->openedInputs, juce::StringArray (c.input));
            EXPECT_EQ (midi->openedOutputs, juce::StringArray (c.output));
            EXPECT_EQ (status, CommandLine::timedOut) << "the fake device never answers";
        }
        else
        {
            EXPECT_EQ (status, CommandLine::portError);
            EXPECT_TRUE (midi->openedInputs.isEmpty());
            const auto errors = lines (err);
            ASSERT_GE (errors.size(), 1);
            EXPECT_TRUE (errors[0].contains (c.listed.size() < (int) c.ports.size() ? "ambiguous" : "is not there")) << errors[0];
            for (const auto& name : c.listed)
                EXPECT_TRUE (errors.contains ("  " + name)) << name;
            EXPECT_EQ (errors.size(), 1 + c.listed.size());
        }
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
}

TEST_F (CommandLineFixture, HelpVersionAndWrongOptions)
{
    auto midi = std::make_shared<test::FakeMidiSystem>();
    EXPECT_EQ (run ({ "--help" }, midi), CommandLine::completed);
    for (const char* status : { "0 completed", "3 time out", "4 illegal device", "5 device not in its update mode",
                                "6 transfer error", "7 firmware", "8 no MIDI service", "130 interrupted" })
        EXPECT_TRUE (juce::String (out.str()).replace ("\n", " ").contains (status)) << status;

    EXPECT_EQ (run ({ "--version" }, midi), CommandLine::completed);
    EXPECT_EQ (lines (out), juce::StringArray ("YORL Effector System Updater 1.0 (Yorl K4x System v2.00)"));

    for (const juce::StringArray& args : { juce::StringArray ("--update"), juce::StringArray ({ "--update", "--input", "A" }),
                                           juce::StringArray ({ "--list", "--bogus" }), juce::StringArray ({ "--update", "--port" }),
                                           juce::StringArray ({ "--port", "A" }) })
    {
        EXPECT_EQ (run (args, midi), CommandLine::usage) << args.joinIntoString (" ");
        EXPECT_TRUE (juce::String (err.str()).contains ("--help")) << err.str();
        EXPECT_TRUE (midi->openedInputs.isEmpty());
    }
}

// Ctrl-C mid-update ends like closing the window: the worker stops, nothing
// more is sent, and the status says the update was interrupted.
TEST_F (CommandLineFixture, InterruptedMidUpdate)
{
    auto midi = emulated ("", 0x6E, true, 5);
    struct Interrupter : juce::Thread
    {
        DeviceEmulator& device;
        explicit Interrupter (DeviceEmulator& d) : Thread ("interrupter"), device (d) {}
        void run() override
        {
            while (device.getLog().size() < 30 && ! threadShouldExit())
                sleep (2);
            if (! threadShouldExit())
                std::raise (SIGINT);
        }
    } interrupter (*device);
    interrupter.startThread();

    EXPECT_EQ (run ({ "--update", "--port", "K4x" }, midi), CommandLine::interrupted);
    interrupter.stopThread (1000);
    const auto requests = device->getLog().size();
    test::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (device->getLog().size(), requests) << "nothing is sent after the interruption";
    EXPECT_NE (device->getLog().back().kind, Kind::completion);
    EXPECT_TRUE (juce::String (err.str()).contains ("interrupted")) << err.str();
    EXPECT_TRUE (juce::String (err.str()).contains ("needs a new update")) << err.str();
    EXPECT_FALSE (juce::String (out.str()).contains ("completed"));
}
