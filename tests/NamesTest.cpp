// Names from the system (any local program may name its MIDI ports as it
// likes) through everything that shows them or selects a port by them: shown
// as they are where they are text, never obeyed where they are controls, kept
// exactly in JSON.
#include "cli/CommandLine.h"
#include "cli/JsonRecords.h"
#include "emulator/CombinedMidiSystem.h"
#include "emulator/EmulatorMidiSystem.h"
#include "panel/MainComponent.h"
#include "updatelog/UpdateLog.h"
#include "support/TestSupport.h"
#include "text/ShownText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Reads whole characters, not bytes: getAndAdvance() decodes one code point and moves p past it,
// which is why the loop has no step of its own. An empty text has no control.
bool hasControl (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (ShownText::isControl (p.getAndAdvance()))
            return true;
    return false;
}

// A name a person sees exactly as the system gives it.
bool showsAsItIs (const juce::String& name)
{
    // The length is counted in characters and the limit itself still fits: a name of exactly
    // nameLength shows whole, one character more is cut and so fails this test.
    return ! hasControl (name) && name.length() <= ShownText::nameLength;
}

// Runs the command line against an emulated unit. A test makes the unit with unitNamed(), hands it
// to run(), then reads the exit code, the two streams and the unit's flash through `device`. The
// streams hold the last run's output and `device` the last unit made, so check both before the
// next call.
struct NamesFixture : ::testing::Test
{
    test::TempFolder folder;
    std::ostringstream out, err;

    // run() hands this folder to the services, so the images must be in it before a test starts an
    // update.
    void SetUp() override { folder.copyShippedImages(); }

    // One unit whose input and output carry the given names, answering at once.
    std::shared_ptr<DeviceEmulator> device;
    // Replaces `device`, so a flash check made afterwards looks at this unit and not at one from
    // an earlier run. The emulator's own system is wrapped in a combined one because add() is
    // where the two port names are given.
    std::shared_ptr<MidiDeviceSystem> unitNamed (const juce::String& input, const juce::String& output,
                                                 bool inUpdateMode = true)
    {
        DeviceEmulator::Options options;
        options.inUpdateMode = inUpdateMode;
        device = std::make_shared<DeviceEmulator> (options);
        EmulatorMidiSystem::Options midi;
        midi.deliverSynchronously = true;
        auto combined = std::make_shared<CombinedMidiSystem>();
        combined->add (std::make_shared<EmulatorMidiSystem> (device, midi), input, output);
        return combined;
    }

    // Gives the command's exit code. Both streams are emptied first, so a check after the call
    // can't be met by text left from an earlier command. Without a log no update listener is
    // added.
    int run (const juce::StringArray& args, std::shared_ptr<MidiDeviceSystem> midi,
             std::shared_ptr<UpdateLog> log = nullptr)
    {
        out.str ({});
        err.str ({});
        CommandLine::Environment env;
        env.services = test::makeServices (std::move (midi), folder.get(), nullptr);
        env.services.pollLimits = { 30, 30, 0.0 };
        if (log != nullptr)
            env.services.updateListeners.push_back (log);
        env.out = &out;
        env.err = &err;
        env.findListenMs = 50;
        // The command line waits through this function, so messages go on being dispatched while
        // it waits. The wait is bounded by wholeUpdateMs and its result is dropped; a run that
        // didn't finish shows in the exit code and the output.
        env.runMessageLoopUntil = [] (const std::function<bool()>& done) { test::runMessageLoopUntil (done, test::wholeUpdateMs); };
        return CommandLine::run (args, std::move (env));
    }

    // The size is in bytes, as fromUTF8 expects with an explicit length; names in other scripts
    // have more bytes than characters.
    static juce::String text (const std::ostringstream& stream)
    {
        return juce::String::fromUTF8 (stream.str().data(), (int) stream.str().size());
    }
};
} // namespace

// Replacement is one for one: "a\r\n\tb" becomes a, three replacement characters and b, and of
// "a\x1b[2Jb" just the ESC goes while "[2J" stays as harmless text.
TEST (ShownText, ControlsBecomeTheReplacementCharacterAndTextStays)
{
    const juce::String r = juce::String::charToString (ShownText::replacement);
    struct Case { const char* what; juce::String given, shown; };
    // Some literals are split, such as "a\x7f" "b", because a hex escape takes in every hex digit
    // after it: unsplit, the b would become part of the escape.
    const Case cases[] = {
        { "plain",              "K4x Emulator",                               "K4x Emulator" },
        { "accents",            juce::String::fromUTF8 ("\xc3\x89mulateur"),  juce::String::fromUTF8 ("\xc3\x89mulateur") },
        { "CJK and emoji",      juce::String::fromUTF8 ("\xe6\xb5\x8b \xf0\x9f\x8e\xb9"),
                                juce::String::fromUTF8 ("\xe6\xb5\x8b \xf0\x9f\x8e\xb9") },
        { "ESC sequence",       "a\x1b[2Jb",                                  "a" + r + "[2Jb" },
        { "CR, LF and tab",     "a\r\n\tb",                                   "a" + r + r + r + "b" },
        { "DEL",                "a\x7f" "b",                                  "a" + r + "b" },
        { "C1: CSI and NEL",    juce::String::fromUTF8 ("a\xc2\x9b" "1m\xc2\x85"), "a" + r + "1m" + r },
        { "first after C1",     juce::String::fromUTF8 ("\xc2\xa0nbsp"),      juce::String::fromUTF8 ("\xc2\xa0nbsp") },
        { "bidi override",      juce::String::fromUTF8 ("a\xe2\x80\xae" "b"), "a" + r + "b" },
        { "bidi isolates",      juce::String::fromUTF8 ("\xe2\x81\xa6x\xe2\x81\xa9"), r + "x" + r },
        { "marks",              juce::String::fromUTF8 ("\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c"), r + r + r },
        { "line separator",     juce::String::fromUTF8 ("a\xe2\x80\xa8" "b"), "a" + r + "b" },
        { "zero-width joiner",  juce::String::fromUTF8 ("a\xe2\x80\x8d" "b"), juce::String::fromUTF8 ("a\xe2\x80\x8d" "b") },
    };
    // visible() and name() must agree here because these texts are far shorter than nameLength;
    // the cut that name() makes has its own test below.
    for (const auto& c : cases)
    {
        EXPECT_EQ (ShownText::visible (c.given), c.shown) << c.what;
        EXPECT_EQ (ShownText::name (c.given), c.shown) << c.what;
    }
    // The program's own line breaks stay in lines(), nothing else does.
    EXPECT_EQ (ShownText::lines ("one \x1b[2J\ntwo\r"), "one " + r + "[2J\ntwo" + r);
}

TEST (ShownText, NamesLongerThanALineAllowsEndWithAnEllipsis)
{
    const juce::String ellipsis = juce::String::charToString (0x2026);
    struct Case { int length; bool cut; };
    // The cases stand on both sides of the limit: one below and exactly at it stay whole, one
    // above is cut, and 500 is cut to the same length.
    for (const auto& c : { Case { ShownText::nameLength - 1, false }, Case { ShownText::nameLength, false },
                           Case { ShownText::nameLength + 1, true }, Case { 500, true } })
    {
        // The repeated letter takes two bytes in UTF-8, so a limit counted in bytes would cut at
        // half the length and fail.
        const auto name = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), c.length);
        const auto shown = ShownText::name (name);
        // The ellipsis counts towards the limit: a name of nameLength + 1 characters shows its
        // first nameLength - 1 and then the ellipsis.
        EXPECT_EQ (shown.length(), juce::jmin (c.length, ShownText::nameLength)) << c.length;
        EXPECT_EQ (shown.endsWith (ellipsis), c.cut) << c.length;
        // Without its ellipsis, a cut name must be an unchanged beginning of the one given.
        EXPECT_TRUE (name.startsWith (shown.dropLastCharacters (c.cut ? 1 : 0))) << c.length;
    }
    // ALSA's longest name (63 bytes) and Windows' (31 characters) stay whole.
    const auto longest = juce::String::repeatedString ("x", 63);
    EXPECT_EQ (ShownText::name (longest), longest);
}

// The judge of every output for people in these tests, the fuzz targets and
// the end-to-end tests.
TEST (PeopleText, ValidUtf8WithoutControlsButTheLineBreak)
{
    // The bytes are a std::string because several cases are not valid UTF-8 and must reach the
    // judge unaltered.
    struct Case { const char* what; std::string bytes; bool fit; };
    // The last three invalid cases would get past a loose decoder: E2 82 lacks its third byte, C0
    // AF spells a slash in two bytes instead of one, and ED A0 80 encodes the surrogate U+D800.
    // The replacement character itself, EF BF BD, is fit.
    const Case cases[] = {
        { "plain lines",       "Input: K4x  [128-0]\nnext\n",          true },
        { "non-ASCII",         "\xc3\x89 \xe6\xb5\x8b \xf0\x9f\x8e\xb9 \xef\xbf\xbd", true },
        { "empty",             "",                                     true },
        { "ESC",               "a\x1b[2J",                              false },
        { "CR",                "a\rb",                                  false },
        { "tab",               "a\tb",                                  false },
        { "DEL",               "a\x7f",                                 false },
        { "C1 CSI",            "a\xc2\x9b",                             false },
        { "bidi override",     "a\xe2\x80\xae",                         false },
        { "invalid byte",      "a\xff",                                 false },
        { "cut sequence",      "a\xe2\x82",                             false },
        { "overlong slash",    "a\xc0\xaf",                             false },
        { "surrogate",         "a\xed\xa0\x80",                         false },
    };
    // An empty answer means fit; otherwise the text goes into the failure message.
    for (const auto& c : cases)
        EXPECT_EQ (test::unfitForPeople (c.bytes).empty(), c.fit) << c.what << ": " << test::unfitForPeople (c.bytes);
}

TEST (JsonLines, EveryNameExactlyAndOnlyTheEscapesJsonHas)
{
    auto names = test::hostileNames();
    names.push_back ({ "BEL", "ring\x07" "bell" });
    names.push_back ({ "backslash and a", "C:\\a\\\\a" });
    for (const auto& n : names)
    {
        const auto line = JsonRecords::toLine (JsonRecords::port ("input", { n.name, "128-0" }));
        // The syntax and the value are checked apart: a line can be strict JSON and still carry a
        // changed name.
        EXPECT_EQ (test::notStrictJson (line), "") << n.what << ": " << line;
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (line, parsed).wasOk()) << n.what;
        EXPECT_EQ (test::jsonText (parsed["name"]), n.name) << n.what;
        EXPECT_EQ (parsed["id"].toString(), "128-0") << n.what;
    }
}

// --list, --find, their JSON and an update over the unit's ports, for every
// name of the table as the unit's input and output: people's lines hold no
// control character and are valid UTF-8, names that are plain text appear
// exactly, and the records carry every name exactly.
TEST_F (NamesFixture, EveryOutputShowsNamesAndNeverObeysThem)
{
    for (const auto& n : test::hostileNames())
    {
        // The endings keep the two names different, so a record or line showing the output's name
        // can't pass for the input's.
        const auto input = n.name + " in", output = n.name + " out";
        for (const auto* command : { "--list", "--find" })
        {
            SCOPED_TRACE (juce::String (n.what) + ", " + command);
            // Listing and finding are tried on a unit outside update mode; the update further down
            // uses the default, a unit in it.
            run ({ command }, unitNamed (input, output, false));
            EXPECT_EQ (test::unfitForPeople (out.str() + err.str()), "");
            // Names with controls or beyond the length limit can't appear unchanged, so for them
            // just the fitness check above applies. The two forms accepted are the quoted name and
            // the name followed by its bracketed identifier.
            if (showsAsItIs (input))
            {
                EXPECT_TRUE (text (out).contains ("\"" + input + "\"") || text (out).contains (": " + input + "  ["))
                    << out.str();
            }
            // This part doesn't depend on the name, so it must be there even when the name tries
            // to clear the screen or start a new line.
            EXPECT_TRUE (text (out).contains (juce::String (command) == "--list" ? "[0/emulator-out]" : "unit ("))
                << out.str();

            run ({ command, "--json" }, unitNamed (input, output, false));
            EXPECT_EQ (test::unfitForPeople (err.str()), "");
            juce::StringArray inputsRecorded;
            // One record stands on each line. The final line break is trimmed first, or it could
            // leave an empty line that is not JSON.
            for (const auto& line : juce::StringArray::fromLines (text (out).trimEnd()))
            {
                EXPECT_EQ (test::notStrictJson (line), "") << line;
                juce::var record;
                juce::JSON::parse (line, record);
                // Port records carry the name under "name", the others carry the input's under
                // "input". Output ports add their names too, hence contains() below and not a
                // comparison of the whole list.
                inputsRecorded.add (test::jsonText (record[record["record"] == "port" ? "name" : "input"]));
            }
            EXPECT_TRUE (inputsRecorded.contains (input)) << out.str();
        }

        SCOPED_TRACE (n.what);
        auto log = std::make_shared<UpdateLog> (folder.file ("logs"));
        // The ports are chosen by the raw names, controls included: selection compares what the
        // system gave, not what is shown.
        EXPECT_EQ (run ({ "--update", "--input", input, "--output", output }, unitNamed (input, output), log),
                   CommandLine::completed) << err.str();
        EXPECT_EQ (test::firstWrongRegion (device->getFlash()), nullptr);
        EXPECT_EQ (test::unfitForPeople (out.str() + err.str()), "");
        const auto logged = log->getFile().loadFileAsString();
        EXPECT_EQ (test::unfitForPeople (logged.toStdString()), "");
        // The log has the shown form, so a long name is cut there too. The line break in the
        // expected text makes sure nothing follows the name.
        EXPECT_TRUE (logged.contains ("input: " + ShownText::name (input) + "\n")) << logged;
    }
}

// The names a user types select the port they name, in any script.
TEST_F (NamesFixture, PortChosenByANameInAnyScript)
{
    for (const auto& n : test::hostileNames())
    {
        if (hasControl (n.name))
            continue;   // no one types those
        SCOPED_TRACE (n.what);
        // One name serves both directions, so --port has to find the input and the output by it.
        EXPECT_EQ (run ({ "--update", "--port", n.name }, unitNamed (n.name, n.name)), CommandLine::completed)
            << err.str();
        EXPECT_EQ (test::firstWrongRegion (device->getFlash()), nullptr);
        EXPECT_TRUE (text (out).contains ("\"" + ShownText::name (n.name) + "\"")) << out.str();
    }
}

TEST_F (NamesFixture, TheWindowsListsShowEveryNameVisibly)
{
    auto midi = std::make_shared<test::FakeMidiSystem>();
    for (const auto& n : test::hostileNames())
    {
        // Identifiers are built from the table's short descriptions, so they differ from the names
        // and the selection at the end can't succeed by name.
        midi->inputs.add ({ n.name, juce::String ("in-") + n.what });
        midi->outputs.add ({ n.name, juce::String ("out-") + n.what });
    }
    MainComponent panel (test::makeServices (midi, folder.get(), std::make_shared<test::RecordingAlerts>()));
    for (const auto* list : { "Input Device", "Output Device" })
    {
        auto* box = dynamic_cast<juce::ComboBox*> (test::findChild (panel, list));
        ASSERT_NE (box, nullptr);
        // The loop below pairs entry i with name i, so a dropped or added entry has to stop the
        // test here.
        ASSERT_EQ (box->getNumItems(), (int) test::hostileNames().size());
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            const auto& given = test::hostileNames()[(size_t) i].name;
            EXPECT_FALSE (hasControl (box->getItemText (i))) << list << " " << i;
            EXPECT_EQ (box->getItemText (i), ShownText::name (given));
            // Comparing with ShownText::name() alone would still pass if that function altered
            // plain names; this compares with the name as given.
            if (showsAsItIs (given))
            {
                EXPECT_EQ (box->getItemText (i), given);
            }
        }
    }
    // The selection still goes by the port's identifier, whatever its name.
    EXPECT_TRUE (panel.selectDevices ("in-CJK", "out-screen clear"));
}
