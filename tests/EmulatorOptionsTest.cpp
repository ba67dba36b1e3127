/*
 * Tests the emulated device from the text that configures it to the bytes it leaves in flash.
 * Fault rules and command line options are parsed into DeviceEmulator::Options; a DeviceEmulator
 * built from them takes one SysEx message per handle() call, returns the replies and records the
 * request in its log. EmulatorCommandLine then saves that log and the flash to files, and can
 * start another device from a saved flash. Time is passed in as a number of milliseconds, both to
 * the device and to EmulatedCable, so restarts and transfer times are tested without waiting.
 */
#include "codec/SysExRequests.h"
#include "emulator/DeviceEmulator.h"
#include "emulator/EmulatedCable.h"
#include "emulator/EmulatorCommandLine.h"
#include "emulator/FaultScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Action = FaultScript::Action;
using Kind = FaultScript::RequestKind;

TEST (FaultScript, ParsesRules)
{
    // The fields after the text are what parsing must leave in the single rule: the occurrence it
    // starts at, how many it covers, and the action's number.
    struct Case { const char* text; Action action; Kind kind; int first, count, value; };
    // A rule reads action:kind#first, then optionally xcount and =value. "drop:code#3x6" gives
    // first 3 and count 6; without x the count is 1, and without = the value is 0, except for a
    // restart, which gets 1000.
    const Case cases[] = {
        { "drop:code#3x6",        Action::drop,       Kind::code,       3, 6, 0 },
        { "status:erase#1=255",   Action::status,     Kind::erase,      1, 1, 255 },
        { "delay:any#2x10=50",    Action::delay,      Kind::any,        2, 10, 50 },
        { "noise:identity#1",     Action::noise,      Kind::identity,   1, 1, 0 },
        { "other-input:completion#1", Action::otherInput, Kind::completion, 1, 1, 0 },
        { "drop:update-mode#2",   Action::drop,       Kind::updateMode, 2, 1, 0 },
        { "lose:code#7x2",        Action::lose,       Kind::code,       7, 2, 0 },
        { "restart:erase#2",      Action::restart,    Kind::erase,      2, 1, 1000 },   // back after a second
        { "restart-after:code#40=250", Action::restart, Kind::code,     40, 1, 250 },
        { "restart-silent:any#9", Action::restart,    Kind::any,        9, 1, 1000 },
        { "kill:completion#1",    Action::kill,       Kind::completion, 1, 1, 0 },
        { "dup:code#5=10",        Action::duplicate,  Kind::code,       5, 1, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        FaultScript script;
        juce::String error;
        ASSERT_TRUE (FaultScript::parse (c.text, script, error)) << error;
        // Has to stop the test on failure, since rules[0] is read next.
        ASSERT_EQ (script.rules.size(), 1u);
        const auto& rule = script.rules[0];
        EXPECT_EQ (rule.action, c.action);
        EXPECT_EQ (rule.kind, c.kind);
        EXPECT_EQ (rule.first, c.first);
        EXPECT_EQ (rule.count, c.count);
        EXPECT_EQ (rule.value, c.value);
    }

    // The forms of a restart: before or after carrying the request out, and
    // what the device answers out of update mode afterwards.
    struct Form { const char* text; bool after, silent; };
    // The two suffixes are independent and set one flag each, with "-after" written before
    // "-silent". All four combinations are tried so that neither flag can switch the other on.
    for (const auto& f : { Form { "restart:code#1", false, false }, Form { "restart-after:code#1", true, false },
                           Form { "restart-silent:code#1", false, true }, Form { "restart-after-silent:code#1=5", true, true } })
    {
        FaultScript script;
        juce::String error;
        ASSERT_TRUE (FaultScript::parse (f.text, script, error)) << error;
        EXPECT_EQ (script.rules[0].afterCarryingOut, f.after) << f.text;
        EXPECT_EQ (script.rules[0].silentOutOfUpdateMode, f.silent) << f.text;
    }

    FaultScript script;
    juce::String error;
    // The comma followed by a space must count as one separator; an empty piece between them would
    // be a malformed rule or a fourth one.
    ASSERT_TRUE (FaultScript::parse ("drop:code#1, noise:any#1x3 status:erase#2=11", script, error));
    EXPECT_EQ (script.rules.size(), 3u) << "commas and spaces separate rules";
}

TEST (FaultScript, RejectsMalformedRules)
{
    // The mistakes covered are a missing occurrence, an unknown action or kind, a first or count
    // of zero, and a value that is missing, not a number, or given to an action that takes none.
    // Status and dup have no default value, unlike restart.
    for (const char* text : { "drop:code", "status:erase#1", "drop:code#1=5", "bogus:code#1", "drop:nothing#1",
                              "drop:code#0", "drop:code#2x0", "delay:code#1=fast", "drop:code#x2", "drop", "dup:code#1",
                              "status:identity#1=255" /* the identity reply has no status: it would do nothing */,
                              "restart:code#1=soon", "restart-before:code#1", "kill:code#1=5" })
    {
        FaultScript script;
        juce::String error;
        EXPECT_FALSE (FaultScript::parse (text, script, error)) << text;
        // The whole rule has to be quoted, not just the part that failed, so that it can be found
        // in a longer script.
        EXPECT_TRUE (error.contains (text)) << "the error names the rule: " << error;
    }
}

TEST (EmulatorCommandLine, Options)
{
    EmulatorCommandLine settings;
    juce::String error;
    ASSERT_TRUE (settings.parse ({ "--identity", "0x6D", "--not-in-update-mode", "--strict", "--delay", "15",
                                   "--faults", "drop:code#1", "--name", "Test Port", "--rawmidi", "hw:0,0,0",
                                   "--flash-out", "/tmp/flash.bin", "--link-rate", "din", "--link-buffer", "1024" }, error)) << error;
    EXPECT_EQ (settings.device.identity, 0x6Du);
    EXPECT_FALSE (settings.device.inUpdateMode);
    EXPECT_TRUE (settings.device.strict);
    EXPECT_EQ (settings.replyDelayMs, 15);
    EXPECT_EQ (settings.device.faults.rules.size(), 1u);
    EXPECT_EQ (settings.portName, "Test Port");
    EXPECT_EQ (settings.rawMidiDevice, "hw:0,0,0");
    EXPECT_EQ (settings.flashOut, juce::File ("/tmp/flash.bin"));
    // DIN MIDI runs at 31250 bits a second and spends 10 bits on a byte, start and stop bits
    // included, which gives 3125 bytes a second.
    EXPECT_EQ (settings.linkBytesPerSecond, 3125);
    EXPECT_EQ (settings.linkBufferBytes, 1024);
    EXPECT_FALSE (settings.help);
    EmulatorCommandLine rate;
    // A plain number is already in bytes a second: 31250 stays as it is and is not taken for the
    // bit rate of a DIN cable.
    ASSERT_TRUE (rate.parse ({ "--link-rate", "31250" }, error)) << error;
    EXPECT_EQ (rate.linkBytesPerSecond, 31250);

    // The flag is left out in most rows and is then false, meaning the stand-alone emulator, where
    // the raw MIDI options are allowed.
    struct Bad { juce::StringArray args; const char* errorMentions; bool inProcess = false; };
    const Bad bad[] = {
        { { "--rawmidi", "hw:0,0,0" }, "--rawmidi", true },   // the demo's device is in-process
        { { "--reopen" },             "--reopen", true },
        { { "--identity", "zz" },     "--identity" },
        { { "--identity" },           "needs a value" },
        { { "--delay", "-1" },        "--delay" },
        { { "--delay", "99999" },     "--delay" },
        { { "--faults", "drop:x#1" }, "drop:x#1" },
        { { "--link-rate", "slow" },  "--link-rate" },
        { { "--link-rate", "-3" },    "--link-rate" },
        { { "--link-buffer", "x" },   "--link-buffer" },
        { { "--link-buffer", "1024" }, "--link-buffer goes with --link-rate" },   // it would do nothing
        { { "--frobnicate" },         "--frobnicate" },
    };
    for (const auto& b : bad)
    {
        EmulatorCommandLine s;
        // Must be set before parse(), which consults it while reading the options.
        s.rawMidiOptions = ! b.inProcess;
        juce::String e;
        EXPECT_FALSE (s.parse (b.args, e)) << b.args.joinIntoString (" ");
        EXPECT_TRUE (e.contains (b.errorMentions)) << e;
    }
}

// Each mistake is said in full, the first one found: an option whose value
// is missing, an unknown one, one the demo's in-process device has no use for.
TEST (EmulatorCommandLine, MistakesSaidInFull)
{
    // The option comes last, so no argument is left to be its value. The switch before it shows
    // that the end of the list is noticed wherever the option stands, not only when it is alone.
    for (const char* option : { "--identity", "--delay", "--link-rate", "--link-buffer", "--faults", "--name", "--rawmidi",
                                "--flash-in", "--check-flash", "--images", "--flash-out", "--log-out" })
    {
        EmulatorCommandLine s;
        juce::String e;
        EXPECT_FALSE (s.parse ({ "--strict", option }, e)) << option;
        EXPECT_EQ (e, juce::String (option) + " needs a value");
    }

    const juce::String inProcess = " is the stand-alone device-emulator's; this device answers in the same process";
    struct Bad { juce::StringArray args; bool inProcess; juce::String error; };
    // Arguments are read from left to right and the first mistake ends the parsing: "-x" is
    // reported although "--delay" after it lacks its value. Whether options go together is only
    // checked once all of them have been read. The limits are tried one step beyond, 60001 and
    // 1000001, and "DIN" shows that the word is case-sensitive.
    const Bad bad[] = {
        { { "--bogus" },                              false, "unknown option --bogus" },
        { { "--strict", "-x", "--delay" },            false, "unknown option -x" },
        { { "--link-buffer", "10", "--delay" },       false, "--delay needs a value" },   // before what goes together
        { { "--identity", "0x" },                     false, "--identity takes a number such as 0x6E" },
        { { "--delay", "60001" },                     false, "--delay takes milliseconds (0 to 60000)" },
        { { "--link-rate", "DIN" },                   false, "--link-rate takes bytes a second (0 to 10000000) or \"din\"" },
        { { "--link-buffer", "1000001" },             false, "--link-buffer takes bytes (0 to 1000000)" },
        { { "--link-buffer", "10" },                  false, "--link-buffer goes with --link-rate" },
        { { "--check-flash", "saved.bin" },           true,  "--check-flash" + inProcess },
        { { "--rawmidi" },                            true,  "--rawmidi" + inProcess },   // said before the missing value
        { { "--delay", "5", "--reopen" },             true,  "--reopen" + inProcess },
    };
    for (const auto& b : bad)
    {
        // A new object for each row, so that no option set by an earlier row can influence this
        // one.
        EmulatorCommandLine s;
        s.rawMidiOptions = ! b.inProcess;
        juce::String e;
        EXPECT_FALSE (s.parse (b.args, e)) << b.args.joinIntoString (" ");
        EXPECT_EQ (e, b.error) << b.args.joinIntoString (" ");
    }
}

// What the options set: the last of a repeated option counts, a switch takes
// no value, a value is the next argument whatever it looks like, and files
// are found from where the program was started.
TEST (EmulatorCommandLine, WhatEachOptionSets)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    // Each row brings its own check as a function, because the rows look at different settings;
    // the text names the row when it fails.
    struct Case { juce::StringArray args; std::function<bool (const EmulatorCommandLine&)> holds; const char* what; };
    // Numbers may be decimal or hexadecimal: "110" is the identity 0x6E and "0x10" a rate of 16. A
    // buffer of 0 is accepted as long as a rate is given. After "--name" even "--strict" is taken
    // as the value, so the strict switch stays off.
    const Case cases[] = {
        { { "--delay", "5", "--delay", "7" },         [] (auto& s) { return s.replyDelayMs == 7; },                "the last delay" },
        { { "-h" },                                   [] (auto& s) { return s.help; },                             "-h is --help" },
        { { "--help", "--strict" },                   [] (auto& s) { return s.help && s.device.strict; },          "a switch takes no value" },
        { { "--name", "--strict" },                   [] (auto& s) { return s.portName == "--strict" && ! s.device.strict; }, "the value after --name" },
        { { "--identity", "110" },                    [] (auto& s) { return s.device.identity == 110u; },          "a decimal identity" },
        { { "--link-rate", "0x10", "--link-buffer", "0" }, [] (auto& s) { return s.linkBytesPerSecond == 16 && s.linkBufferBytes == 0; }, "hexadecimal rate" },
        { { "--reopen", "--rawmidi", "hw:1,0,0" },    [] (auto& s) { return s.reopen && s.rawMidiDevice == "hw:1,0,0"; }, "raw MIDI" },
        { { "--check-flash", "saved.bin", "--images", "images" },
          [here] (auto& s) { return s.checkFlash == here.getChildFile ("saved.bin") && s.images == here.getChildFile ("images"); },
          "files from the working folder" },
        { { "--flash-out", "flash.bin", "--log-out", "log.txt" },
          [here] (auto& s) { return s.flashOut == here.getChildFile ("flash.bin") && s.logOut == here.getChildFile ("log.txt"); },
          "results' files from the working folder" },
        { {},                                         [] (auto& s) { return ! s.help && s.replyDelayMs == 0 && s.portName == "K4x Emulator"; }, "nothing given" },
    };
    for (const auto& c : cases)
    {
        EmulatorCommandLine s;
        juce::String e;
        ASSERT_TRUE (s.parse (c.args, e)) << c.what << ": " << e;
        EXPECT_TRUE (c.holds (s)) << c.what;
    }
}

// The device model's faults and its strict mode, one request at a time.
TEST (DeviceEmulator, LostRequestsAndStrictRewrites)
{
    // Builds a Code packet of 16 equal bytes. The local buffer may go out of scope afterwards,
    // because createSysExMessage copies the bytes and puts the F0 and F7 around them itself.
    const auto code = [] (std::uint32_t address, std::uint8_t fill)
    {
        unsigned char buffer[8192];
        const unsigned char data[16] = { fill, fill, fill, fill, fill, fill, fill, fill,
                                         fill, fill, fill, fill, fill, fill, fill, fill };
        const int length = SysExRequests::buildCodePacket (buffer, 0x6E, address, (int) sizeof (data), data);
        return juce::MidiMessage::createSysExMessage (buffer, length);
    };
    // Erases 0x1000 bytes from 0x1000, the place the code packets write to.
    const auto erase = []
    {
        unsigned char buffer[64];
        SysExRequests::buildRomErase (buffer, 0x6E, 0x1000, 0x1000);
        return juce::MidiMessage::createSysExMessage (buffer, SysExRequests::eraseRequestLength);
    };

    // One status for each of the four requests, in the order they are sent; -1 stands for a
    // request that got no answer.
    struct Case { const char* what; bool strict; const char* faults; std::vector<int> statuses; };
    // Programming NOR flash can only clear bits, so writing 0x5A over 0x5A succeeds and writing
    // 0xFF over it is refused. The strict device refuses both rewrites with 255. When the first
    // write is lost, the second one finds erased flash and succeeds, which is what a sender's
    // repeat relies on.
    const Case cases[] = {
        // erase, write, the same write again, a write that sets bits
        { "NOR model",          false, "",            { 0, 0, 0, DeviceEmulator::notErased } },
        { "strict device",      true,  "",            { 0, 0, 255, 255 } },
        { "first write lost",   false, "lose:code#1", { 0, -1, 0, DeviceEmulator::notErased } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeviceEmulator::Options options;
        options.strict = c.strict;
        juce::String error;
        // An empty text is a valid script without rules, so the first two rows run without faults.
        ASSERT_TRUE (FaultScript::parse (c.faults, options.faults, error));
        DeviceEmulator device (options);

        const auto eraseReply = device.handle (erase());
        const auto first = device.handle (code (0x1000, 0x5A));
        device.handle (code (0x1000, 0x5A));
        device.handle (code (0x1000, 0xFF));
        EXPECT_EQ (eraseReply.replies.size(), 1u);
        EXPECT_EQ (first.replies.empty(), c.statuses[1] < 0) << "a lost request is never answered";

        const auto log = device.getLog();
        // Lost requests are logged too, so there are four entries in every case. The test must
        // stop here otherwise, as the loop uses the same index for the expected statuses.
        ASSERT_EQ (log.size(), 4u);
        for (size_t i = 0; i < log.size(); ++i)
        {
            EXPECT_EQ (log[i].status, c.statuses[i]) << "request " << i;
            EXPECT_EQ (log[i].address, 0x1000u) << "logged with its address, also when lost";
        }
        EXPECT_EQ (log[1].lost, c.statuses[1] < 0);
        // The result is the same in all three cases: 0x5A comes from the first write or, if that
        // was lost, from the second, and the 0xFF write changes nothing.
        EXPECT_EQ (device.getFlash()[0x1000], 0x5A);
        EXPECT_EQ (device.getFlash (0x1000, 16), std::vector<std::uint8_t> (16, 0x5A));
        // Asking for 16 bytes from two before the end gives a shorter result, not padding or an
        // error.
        EXPECT_EQ (device.getFlash (DeviceEmulator::flashSize - 2, 16).size(), 2u) << "as far as the flash goes";

        // Reset, it is a fresh device again: the same answers to the same requests.
        device.reset();
        EXPECT_TRUE (device.getLog().empty());
        // The flash is compared in full with that of a newly built device, so the page erased and
        // written above must have been restored as well.
        EXPECT_EQ (device.getFlash(), DeviceEmulator (options).getFlash());
        device.handle (erase());
        device.handle (code (0x1000, 0x5A));
        // With "lose:code#1" the first write after the reset is lost again, which would not happen
        // if the count of code requests had carried on from before.
        EXPECT_EQ (device.getLog()[1].status, c.statuses[1]) << "the faults count their occurrences afresh";
    }
}

// A restart: the power goes before (or after) the device carries out the
// request, which is never answered; while it is gone nothing reaches it;
// back, it keeps its flash, answers the Identity request, and refuses the
// update's other requests (status 11, or nothing at all) until it is put into
// update mode again.
TEST (DeviceEmulator, RestartKeepsTheFlashAndForgetsUpdateMode)
{
    const auto message = [] (const unsigned char* bytes, int length) { return juce::MidiMessage::createSysExMessage (bytes, length); };
    const auto code = [&] (std::uint8_t fill)
    {
        unsigned char buffer[256];
        const std::vector<unsigned char> data (16, fill);
        // The buffer is filled while the arguments are evaluated and read only inside message(),
        // so the order in which the two arguments are evaluated does not matter.
        return message (buffer, SysExRequests::buildCodePacket (buffer, 0x6E, 0x1000, (int) data.size(), data.data()));
    };
    // Erase and completion are sent several times, so each message is built once, from a buffer of
    // its own.
    unsigned char eraseBuffer[64], modeBuffer[16], completionBuffer[16];
    SysExRequests::buildRomErase (eraseBuffer, 0x6E, 0x1000, 0x1000);
    const auto erase = message (eraseBuffer, SysExRequests::eraseRequestLength);
    const auto updateMode = message (modeBuffer, SysExRequests::buildShortRequest (modeBuffer, exd_versionup, 0x6E));
    const auto completion = message (completionBuffer, SysExRequests::buildShortRequest (completionBuffer, exd_processed, 0x6E));
    const auto identity = message (exd_id, (int) sizeof (exd_id));
    // getSysExData() starts after the F0, and the status is the byte at index 4 from there. No
    // reply at all becomes -1. The Identity reply carries no status, so for that request the
    // replies are counted instead.
    const auto statusOf = [] (const DeviceEmulator::Response& r) { return r.replies.empty() ? -1 : (int) r.replies[0].getSysExData()[4]; };

    // Says whether the packet that met the restart is in the flash afterwards, and which status a
    // device out of update mode gives, -1 meaning silence.
    struct Case { const char* faults; bool written; int outOfUpdateMode; };
    const Case cases[] = {
        { "restart:code#1=500",              false, DeviceEmulator::notInUpdateMode },
        { "restart-after:code#1=500",        true,  DeviceEmulator::notInUpdateMode },
        { "restart-silent:code#1=500",       false, -1 },
        { "restart-after-silent:code#1=500", true,  -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faults);
        DeviceEmulator::Options options;
        juce::String error;
        ASSERT_TRUE (FaultScript::parse (c.faults, options.faults, error)) << error;
        DeviceEmulator device (options);

        // The last argument is the time in milliseconds. The erase at 0 is not touched by the
        // fault, which waits for the first code packet, and leaves 0xFF for that packet to
        // overwrite.
        EXPECT_EQ (statusOf (device.handle (erase, true, 0.0)), 0);
        EXPECT_FALSE (device.hasForgottenUpdateMode());
        // The power goes at 10 and stays away for 500 ms, so the device is back at 510. The
        // requests at 509 and 510 below test both sides of that moment.
        EXPECT_EQ (statusOf (device.handle (code (0x5A), true, 10.0)), -1) << "the power went: no reply";
        EXPECT_TRUE (device.hasForgottenUpdateMode());
        // Only the "-after" forms have carried out the write by now; with the others the byte is
        // still erased. There is no reply either way, so the sender cannot tell the two apart.
        EXPECT_EQ (device.getFlash (0x1000, 1)[0], c.written ? 0x5A : 0xFF) << "the packet written or not, as it was";

        // Gone for 500 ms: nothing that comes meanwhile reaches it.
        EXPECT_TRUE (device.handle (identity, true, 509.0).replies.empty());
        // A request sent to an absent device still gets a log entry, marked with the reason it was
        // lost.
        EXPECT_TRUE (device.getLog().back().whileGone && device.getLog().back().lost);

        // Back: it knows who it is, but not that it was being updated.
        EXPECT_EQ (device.handle (identity, true, 510.0).replies.size(), 1u);
        EXPECT_EQ (statusOf (device.handle (erase, true, 520.0)), c.outOfUpdateMode);
        EXPECT_EQ (statusOf (device.handle (code (0x5A), true, 530.0)), c.outOfUpdateMode);
        EXPECT_EQ (statusOf (device.handle (completion, true, 540.0)), c.outOfUpdateMode);
        // Shows either request slipping through: an erase would have turned a written 0x5A into
        // 0xFF, and a write would have put 0x5A where 0xFF is expected.
        EXPECT_EQ (device.getFlash (0x1000, 1)[0], c.written ? 0x5A : 0xFF) << "nothing was carried out out of update mode";

        // Put into update mode again, it carries out the update.
        EXPECT_EQ (statusOf (device.handle (updateMode, true, 550.0)), 0);
        EXPECT_FALSE (device.hasForgottenUpdateMode());
        EXPECT_EQ (statusOf (device.handle (erase, true, 560.0)), 0);
        // The fault covers one occurrence only, so this packet is written and answered normally,
        // in the silent forms too.
        EXPECT_EQ (statusOf (device.handle (code (0x5A), true, 570.0)), 0);
        EXPECT_EQ (device.getFlash (0x1000, 16), std::vector<std::uint8_t> (16, 0x5A));
        EXPECT_EQ (statusOf (device.handle (completion, true, 580.0)), 0);
    }
}

// A device that keeps its flash across a restart: --flash-out, then --flash-in.
TEST (EmulatorCommandLine, FlashInStartsFromASavedFlash)
{
    test::TempFolder folder;
    DeviceEmulator::Options options;
    juce::String error;
    ASSERT_TRUE (FaultScript::parse ("", options.faults, error));
    DeviceEmulator first (options);
    unsigned char buffer[64];
    // Erases the whole Main region, so that the saved flash differs from that of a new device and
    // the comparison below cannot pass by accident.
    SysExRequests::buildRomErase (buffer, 0x6E, 0x5B000, 0xBE000);
    first.handle (juce::MidiMessage::createSysExMessage (buffer, SysExRequests::eraseRequestLength));

    EmulatorCommandLine saving;
    ASSERT_TRUE (saving.parse ({ "--flash-out", folder.file ("flash.bin").getFullPathName() }, error)) << error;
    // Writes the flash to the file named by "--flash-out"; parsing the option only remembers the
    // name.
    ASSERT_TRUE (saving.writeResults (first, error)) << error;

    EmulatorCommandLine restarting;
    ASSERT_TRUE (restarting.parse ({ "--flash-in", folder.file ("flash.bin").getFullPathName(), "--reopen" }, error)) << error;
    EXPECT_TRUE (restarting.reopen);
    // The saved flash travels in the device options, which parse() has filled, so building the
    // device from them is enough.
    const DeviceEmulator second (restarting.device);
    EXPECT_EQ (second.getFlash(), first.getFlash());
    EXPECT_EQ (second.getFlash()[0x5B000], 0xFF) << "the erased region stays erased";
    EXPECT_NE (DeviceEmulator().getFlash()[0x5B000], 0xFF) << "a fresh device is programmed";
    EXPECT_TRUE (second.hasForgottenUpdateMode()) << "back from a restart, it is out of update mode";
    EXPECT_FALSE (first.hasForgottenUpdateMode());

    folder.file ("short.bin").replaceWithText ("not a flash");
    // A file of the wrong size and one that does not exist are both refused while parsing, before
    // a device is built from them.
    for (const auto& file : { folder.file ("short.bin"), folder.file ("missing.bin") })
    {
        EmulatorCommandLine bad;
        EXPECT_FALSE (bad.parse ({ "--flash-in", file.getFullPathName() }, error));
        EXPECT_TRUE (error.contains ("--flash-in")) << error;
    }
}

// --log-out is written as the requests come, so that a run can be followed
// (the end-to-end tests wait for a request in it), and ends as the whole log.
TEST (EmulatorCommandLine, RequestLogGrowsAsRequestsCome)
{
    test::TempFolder folder;
    const auto logFile = folder.file ("log.txt");
    // The line ending is given explicitly because JUCE writes "\r\n" by default, and the
    // comparison below expects a bare "\n".
    logFile.replaceWithText ("a log of an earlier run\n", false, false, "\n");
    EmulatorCommandLine settings;
    juce::String error;
    ASSERT_TRUE (settings.parse ({ "--log-out", logFile.getFullPathName(), "--faults", "drop:erase#1" }, error)) << error;
    DeviceEmulator device (settings.device);
    // Counts the requests already in the file. The caller keeps it and appendNewRequests() moves
    // it on; starting from 0 makes the first request replace the old contents.
    size_t written = 0;

    settings.appendNewRequests (device, written);
    EXPECT_EQ (logFile.loadFileAsString(), juce::String ("a log of an earlier run\n")) << "nothing received yet: left alone";

    device.handle (juce::MidiMessage::createSysExMessage (exd_id, (int) sizeof (exd_id)));
    settings.appendNewRequests (device, written);
    EXPECT_EQ (logFile.loadFileAsString(), juce::String ("identity 0x0 0 status 0\n")) << "the earlier run's log replaced";

    unsigned char buffer[64];
    SysExRequests::buildRomErase (buffer, 0x6E, 0x5B000, 0xBE000);
    device.handle (juce::MidiMessage::createSysExMessage (buffer, SysExRequests::eraseRequestLength));
    settings.appendNewRequests (device, written);
    // Called again with nothing new, it must add nothing; a repeated line would show in the
    // comparison below.
    settings.appendNewRequests (device, written);
    EXPECT_EQ (written, 2u);
    // 0xBE000 is 778240 in decimal. The dropped erase is logged with its address and size, and
    // with -1 because no status was sent.
    const juce::String both ("identity 0x0 0 status 0\nerase 0x5b000 778240 status -1 dropped\n");
    EXPECT_EQ (logFile.loadFileAsString(), both);

    // Writes the complete log over the one that has grown, so the lines must not appear twice.
    ASSERT_TRUE (settings.writeResults (device, error)) << error;
    EXPECT_EQ (logFile.loadFileAsString(), both) << "the whole log at the end is the same";
}

// The cable's timing: a message crosses byte after byte behind the bytes
// before it in its direction; the directions do not wait for each other; an
// interface with a small buffer drops what comes while it is full.
TEST (EmulatedCable, MessagesCrossInTurnAtTheRate)
{
    // At 3125 bytes a second a byte takes 0.32 ms, so 4700 bytes take 1504 ms. The functions
    // return the time at which the last byte arrives.
    EmulatedCable din (3125);
    EXPECT_DOUBLE_EQ (din.toDevice (0, 4700), 1504.0) << "a full Code packet";
    // Sent at 100 but kept waiting until 1504, so it arrives at 1505.92. The next message, at
    // 5000, finds the cable idle and starts at once.
    EXPECT_DOUBLE_EQ (din.toDevice (100, 6), 1504.0 + 6 * 0.32) << "queued behind it";
    EXPECT_DOUBLE_EQ (din.toDevice (5000, 6), 5000.0 + 6 * 0.32) << "an idle cable";
    EXPECT_DOUBLE_EQ (din.fromDevice (1600, 7), 1600.0 + 7 * 0.32) << "the way back is free";
    // The reply before it occupies the way back until 1602.24, so this one arrives at 1604.48,
    // although both were sent at 1600.
    EXPECT_DOUBLE_EQ (din.fromDevice (1600, 7), 1600.0 + 14 * 0.32) << "behind the reply before it";

    // Without a rate a message takes no time, but the order within a direction still holds: the
    // reply sent at 20 arrives at 50, together with the one before it.
    EmulatedCable none;
    EXPECT_DOUBLE_EQ (none.toDevice (10, 4700), 10.0);
    EXPECT_DOUBLE_EQ (none.fromDevice (50, 7), 50.0);
    EXPECT_DOUBLE_EQ (none.fromDevice (20, 7), 50.0) << "never before an earlier reply";

    EmulatedCable smallBuffer (3125, 1024);
    // Starts as true, so the check after the first message proves that toDevice() also writes the
    // flag when nothing was dropped.
    bool dropped = true;
    smallBuffer.toDevice (0, 1000, &dropped);
    EXPECT_FALSE (dropped) << "fits";
    smallBuffer.toDevice (0, 100, &dropped);
    EXPECT_TRUE (dropped) << "1,100 bytes at once";
    // The 1000 bytes accepted at 0 need 320 ms to leave, so the buffer is empty long before this
    // message.
    smallBuffer.toDevice (1000, 32, &dropped);
    EXPECT_FALSE (dropped) << "after the buffer has drained";
}

// Erases across page edges change exactly their range; a reset brings back a
// fresh device's flash everywhere, written pages included.
TEST (DeviceEmulator, EraseAndResetChangeExactlyWhatTheySay)
{
    const auto erase = [] (std::uint32_t address, std::uint32_t size)
    {
        unsigned char buffer[64];
        SysExRequests::buildRomErase (buffer, 0x6E, address, size);
        return juce::MidiMessage::createSysExMessage (buffer, SysExRequests::eraseRequestLength);
    };
    DeviceEmulator device;
    // A copy, so the erases below leave it as it was and it can serve as the reference.
    const auto fresh = device.getFlash();
    // Runs from 0x1800 to 0x3800 and so begins and ends in the middle of a 0x1000 page; the second
    // erase, 0x10000 to 0x13000, lies exactly on page edges.
    ASSERT_EQ (device.handle (erase (0x1800, 0x2000)).replies.size(), 1u);
    ASSERT_EQ (device.handle (erase (0x10000, 0x3000)).replies.size(), 1u);
    const auto flash = device.getFlash();
    for (std::uint32_t address = 0; address < 0x20000; ++address)
    {
        const bool erased = (address >= 0x1800 && address < 0x3800) || (address >= 0x10000 && address < 0x13000);
        // Stops at the first wrong byte; going on could report up to 0x20000 failures.
        ASSERT_EQ (flash[address], erased ? 0xFF : fresh[address]) << "at 0x" << std::hex << address;
    }
    // Reads across the end of the first erase: 0x37FE and 0x37FF are erased, 0x3800 and 0x3801 are
    // not. The parentheses around the vector are needed because the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ (device.getFlash (0x37FE, 4), (std::vector<std::uint8_t> { 0xFF, 0xFF, fresh[0x3800], fresh[0x3801] }));

    device.reset();
    EXPECT_EQ (device.getFlash(), fresh);
    EXPECT_TRUE (device.getLog().empty());
}
