/*
 * Checks the update window by building the real panel on fake MIDI devices and recorded alert
 * boxes, then clicking its buttons. A test sets the fake's device lists, calls build(), clicks,
 * and reads the controls, the boxes and what the fake was asked to open or send. The lists must be
 * set before build(), which fills the panel from them; a later change is brought in by a click on
 * Rescan Device. Two tests without the fixture pin the layout and the texts to literal values, and
 * the fixture's tests then use those constants to find controls and compare positions.
 */
#include "device/DeviceFirmData.h"
#include "panel/MainComponent.h"
#include "panel/PanelLayout.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

namespace
{
// A panel on fake MIDI devices, with the shipped images.
struct PanelFixture : ::testing::Test
{
    // The panel is declared last so that it is destroyed first: its worker may still be running at
    // the end of a test, and the folder, devices and alerts have to outlast it.
    test::TempFolder folder;
    std::shared_ptr<test::FakeMidiSystem> midi = std::make_shared<test::FakeMidiSystem>();
    std::shared_ptr<test::RecordingAlerts> alerts = std::make_shared<test::RecordingAlerts>();
    std::unique_ptr<MainComponent> panel;

    // The panel is not built here because tests first choose the devices it will find.
    void SetUp() override { folder.copyShippedImages(); }

    // May be called again within a test: the new panel is constructed before the assignment
    // destroys the old one. With the default limit the worker is still waiting for its reply when
    // the Execute tests look at it.
    void build (int requestPolls = 90000)
    {
        auto services = test::makeServices (midi, folder.get(), alerts);
        services.pollLimits.request = requestPolls;
        panel = std::make_unique<MainComponent> (services);
    }

    // Needs a built panel and the name of one of its lists, since the result of the cast is used
    // directly; button() likewise needs the caption of a button.
    juce::ComboBox& box (const char* name)   { return *dynamic_cast<juce::ComboBox*> (test::findChild (*panel, name)); }
    juce::Button& button (const char* text)  { return *dynamic_cast<juce::Button*> (test::findChild (*panel, text)); }

    // Writes each entry as text#id, such as "A#1", so one comparison covers the order, the texts
    // and the ids.
    juce::StringArray items (const char* boxName)
    {
        juce::StringArray result;
        auto& b = box (boxName);
        for (int i = 0; i < b.getNumItems(); ++i)
            result.add (b.getItemText (i) + "#" + juce::String (b.getItemId (i)));
        return result;
    }

    // triggerClick() just posts the click. The message loop has to run for a moment to deliver it,
    // or the checks that follow would see the panel as it was before.
    void click (const char* text)
    {
        button (text).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Enabled state of Execute, Exit, Rescan Device and both lists, in that order.
    std::vector<bool> enabledControls()
    {
        return { button (UpdateTexts::executeButton).isEnabled(), button (UpdateTexts::exitButton).isEnabled(), button (UpdateTexts::rescanButton).isEnabled(),
                 box ("Input Device").isEnabled(), box ("Output Device").isEnabled() };
    }
};

// Turns the layout's plain numbers into the type that components report, so the two can be
// compared directly.
juce::Rectangle<int> rectangleOf (const PanelLayout::Bounds& b) { return { b.x, b.y, b.width, b.height }; }

// The counter's text before anything is written.
juce::String counterAtStart() { return "0/" + juce::String (test::shippedImagesTotal()); }

// Compared as a whole with enabledControls(), so the order must match it. Execute is on here,
// which holds just when both lists have a device.
const std::vector<bool> idle { true, true, true, true, true };
// Exit is off as well: during an update the panel's own buttons offer no way out.
const std::vector<bool> running { false, false, false, false, false };
} // namespace

// The panel's fixed layout (the panel places its children by it, below; the
// scripts that click the window read it from the build).
TEST (PanelLayout, FixedRectangleOfEveryChild)
{
    // The expected numbers are written out because the panel's test reads the same constants as
    // the panel: a constant changed by mistake would pass there and fails here.
    EXPECT_EQ (PanelLayout::width, 500);
    EXPECT_EQ (PanelLayout::height, 210);
    struct Case { const char* child; PanelLayout::Bounds bounds; juce::Rectangle<int> expected; };
    // The right edges show how the rows line up: both lists and Rescan end at 476 (120 + 356 and
    // 356 + 120), the counter and the bar at 480. Execute ends at 415, 10 pixels before Exit.
    const Case cases[] = {
        { "inputBox",      PanelLayout::inputBox,      { 120,  15, 356, 24 } },
        { "outputBox",     PanelLayout::outputBox,     { 120,  45, 356, 24 } },
        { "rescanButton",  PanelLayout::rescanButton,  { 356,  75, 120, 24 } },
        { "countLabel",    PanelLayout::countLabel,    { 380, 103, 100, 24 } },
        { "progressBar",   PanelLayout::progressBar,   {  30, 130, 450, 24 } },
        { "executeButton", PanelLayout::executeButton, { 365, 170,  50, 24 } },
        { "exitButton",    PanelLayout::exitButton,    { 425, 170,  50, 24 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rectangleOf (c.bounds), c.expected) << c.child;
}

// The program's own texts, each written once (text/UpdateTexts.h, and the
// image boxes' in the device's table); every other test reads them from there.
TEST (UpdateTexts, EveryCaptionTitleAndBoxText)
{
    // The table compares by content (EXPECT_STREQ), since comparing two char pointers would
    // compare addresses.
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        { UpdateTexts::inputLabel,      "Input Device:" },
        { UpdateTexts::outputLabel,     "Output Device:" },
        { UpdateTexts::rescanButton,    "Rescan Device" },
        { UpdateTexts::executeButton,   "Execute" },
        { UpdateTexts::exitButton,      "Exit" },
        { UpdateTexts::boxButton,       "OK" },
        { UpdateTexts::errorTitle,      "ERROR" },
        { UpdateTexts::completed,       "Firmware update completed!" },
        { UpdateTexts::timeOut[0],      "Time out error(1)" },
        { UpdateTexts::timeOut[1],      "Time out error(2)" },
        { UpdateTexts::timeOut[2],      "Time out error(3)" },
        { UpdateTexts::timeOut[3],      "Time out error(4)" },
        { UpdateTexts::timeOut[4],      "Time out error(5)" },
        { UpdateTexts::illegalDevice,   "Illegal device connected." },
        { UpdateTexts::notInUpdateMode, "Please use the firmware update mode." },
        { UpdateTexts::transferError,   "Transfer error occurred." },
        { UpdateTexts::imagesMissing,   "Failed to load binary file." },
        { UpdateTexts::inputNotOpened,  "Can't open MIDI In device." },
        { UpdateTexts::outputNotOpened, "Can't open MIDI Out device." },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (c.text, c.expected);
    // The table above names five entries by index, and the number in each text is the index plus
    // one. A sixth entry would go unchecked there, so the count is pinned.
    EXPECT_EQ (std::size (UpdateTexts::timeOut), 5u);

    // Each image's boxes: missing, unreadable, altered.
    struct ImageCase { const char* image; const char* missing; const char* readFailed; const char* mismatch; };
    // The name used for the lookup and the one shown can differ: MAIN_INFO is the image, MainInfo
    // stands in its boxes.
    const ImageCase images[] = {
        { "FS",        "FS file doesn't exist.",       "Failed to load FS file.",       "Invalid FS file." },
        { "Main",      "Main file doesn't exist.",     "Failed to load Main file.",     "Invalid Main file." },
        { "MAIN_INFO", "MainInfo file doesn't exist.", "Failed to load MainInfo file.", "Invalid MainInfo file." },
        { "Preset",    "Preset file doesn't exist.",   "Failed to load Preset file.",   "Invalid Preset file." },
    };
    // Stops when the device's table has gained or lost an image, which the loop over these rows
    // alone would not notice for a new one.
    ASSERT_EQ (DeviceFirmData::getImageRegions().size(), std::size (images));
    for (const auto& c : images)
    {
        SCOPED_TRACE (c.image);
        const auto* region = DeviceFirmData::findRegionOfImage (c.image);
        // The texts are read through this pointer, so an image that isn't found has to end the
        // test here.
        ASSERT_NE (region, nullptr);
        EXPECT_STREQ (region->missingText, c.missing);
        EXPECT_STREQ (region->readFailedText, c.readFailed);
        EXPECT_STREQ (region->mismatchText, c.mismatch);
    }
}

TEST_F (PanelFixture, LayoutAndColours)
{
    midi->inputs = test::devices ({ "In" });
    midi->outputs = test::devices ({ "Out" });
    build();

    EXPECT_EQ (panel->getWidth(), PanelLayout::width);
    EXPECT_EQ (panel->getHeight(), PanelLayout::height);
    // The panel is itself the worker thread, which is why it has a thread name and why other tests
    // ask it isThreadRunning().
    EXPECT_EQ (panel->getThreadName(), "SysExThread");

    // A child is looked up by its component name or by the text it shows; a colourId of -1 means
    // that no colour is checked, as for the counter.
    struct Case { juce::String child; PanelLayout::Bounds bounds; int colourId; juce::Colour colour; };
    const Case cases[] = {
        { "Input Device",             PanelLayout::inputBox,      juce::ComboBox::buttonColourId,   juce::Colours::grey },
        { "Output Device",            PanelLayout::outputBox,     juce::ComboBox::buttonColourId,   juce::Colours::grey },
        { UpdateTexts::rescanButton,  PanelLayout::rescanButton,  juce::TextButton::buttonColourId, juce::Colours::grey },
        { counterAtStart(),           PanelLayout::countLabel,    -1, {} },
        { UpdateTexts::executeButton, PanelLayout::executeButton, juce::TextButton::buttonColourId, juce::Colours::grey },
        { UpdateTexts::exitButton,    PanelLayout::exitButton,    juce::TextButton::buttonColourId, juce::Colours::grey },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.child);
        auto* child = test::findChild (*panel, c.child);
        ASSERT_NE (child, nullptr);
        EXPECT_TRUE (child->isVisible());
        EXPECT_EQ (child->getBounds(), rectangleOf (c.bounds));
        if (c.colourId >= 0)
        {
            EXPECT_EQ (child->findColour (c.colourId), c.colour);
        }
    }

    // The bar is looked up by type among the panel's direct children, since it has no caption to
    // find it by.
    juce::ProgressBar* bar = nullptr;
    for (auto* child : panel->getChildren())
        if (auto* b = dynamic_cast<juce::ProgressBar*> (child))
            bar = b;
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getBounds(), rectangleOf (PanelLayout::progressBar));
    EXPECT_EQ (bar->findColour (juce::ProgressBar::backgroundColourId), juce::Colours::silver);
    EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colours::blue);
    EXPECT_NE (dynamic_cast<ProgressBarLookAndFeel*> (&bar->getLookAndFeel()), nullptr);
    // A JUCE component without a look of its own takes its parent's. Had the custom look been set
    // on the whole panel, the Exit button would have it too and this would fail.
    EXPECT_EQ (dynamic_cast<ProgressBarLookAndFeel*> (&button (UpdateTexts::exitButton).getLookAndFeel()), nullptr)
        << "only the progress bar has the custom look";

    // The counter is found by its starting text, so this lookup works just while nothing has been
    // written.
    auto* counter = dynamic_cast<juce::Label*> (test::findChild (*panel, counterAtStart()));
    EXPECT_EQ (counter->getJustificationType(), juce::Justification (juce::Justification::centredRight));

    // Attached labels sit left of their lists, as tall as them.
    for (const auto& [text, list] : { std::pair { UpdateTexts::inputLabel, "Input Device" }, std::pair { UpdateTexts::outputLabel, "Output Device" } })
    {
        auto* label = test::findChild (*panel, text);
        ASSERT_NE (label, nullptr) << text;
        const auto listBounds = test::findChild (*panel, list)->getBounds();
        // The label has to end exactly where its list begins, at x = 120, and the last check keeps
        // its left edge inside the panel, so it can be at most 119 pixels wide.
        EXPECT_EQ (label->getRight(), listBounds.getX()) << text;
        EXPECT_EQ (label->getY(), listBounds.getY()) << text;
        EXPECT_EQ (label->getHeight(), listBounds.getHeight()) << text;
        EXPECT_GT (label->getX(), 0) << text;
    }

    // The panel's own drawing is a light grey fill.
    const auto snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
    // The point (5, 200) lies clear of every child: the bar starts at x = 30 and the lowest
    // buttons end at y = 194, so the colour is the panel's own.
    EXPECT_EQ (snapshot.getPixelAt (5, 200), juce::Colours::lightgrey);
}

TEST_F (PanelFixture, ExecuteIsEnabledOnlyWithDevicesOfBothKinds)
{
    // The arrays behind these initializer lists live as long as the table because the members are
    // initialised directly, as an aggregate. A constructor added to Case would leave the lists
    // pointing at arrays already gone.
    struct Case { std::initializer_list<const char*> inputs, outputs; bool enabled; };
    const Case cases[] = {
        { {},             {},              false },
        { { "In" },       {},              false },
        { {},             { "Out" },       false },
        { { "In", "In2" }, { "Out" },      true },
    };
    for (const auto& c : cases)
    {
        midi->inputs = test::devices (c.inputs);
        midi->outputs = test::devices (c.outputs);
        // A fresh panel for each case, so the rule is tested on what the panel finds at its start;
        // Rescan Device has its own test.
        build();
        EXPECT_EQ (button (UpdateTexts::executeButton).isEnabled(), c.enabled) << c.inputs.size() << "/" << c.outputs.size();
        EXPECT_TRUE (button (UpdateTexts::exitButton).isEnabled());
        EXPECT_TRUE (button (UpdateTexts::rescanButton).isEnabled());
        // Ids start at 1 because a JUCE combo box uses 0 for nothing selected.
        EXPECT_EQ (box ("Input Device").getSelectedId(), c.inputs.size() > 0 ? 1 : 0);
    }
}

// An empty list says why in its own text (what a list shows with nothing
// selected); a list with devices shows the selected one.
TEST_F (PanelFixture, EmptyListsSayWhy)
{
    // A reported problem takes the place of both "not found" texts, so the first case expects the
    // same sentence in the two lists.
    struct Case { const char* problem; std::initializer_list<const char*> inputs; const char* inputText; const char* outputText; };
    const Case cases[] = {
        { "the ALSA sequencer /dev/snd/seq is missing", {},
          "No MIDI service: the ALSA sequencer /dev/snd/seq is missing",
          "No MIDI service: the ALSA sequencer /dev/snd/seq is missing" },
        { "", {},        "No MIDI input found", "No MIDI output found" },
        { "", { "In" },  "In",                  "No MIDI output found" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputText);
        midi->problem = c.problem;
        midi->inputs = test::devices (c.inputs);
        midi->outputs = {};
        build();
        // getText() gives the selected entry, so it is empty for an empty list even though the
        // list displays a reason; that text is asked for separately below.
        EXPECT_EQ (box ("Input Device").getText(), c.inputs.size() > 0 ? juce::String (c.inputText) : juce::String());
        if (c.inputs.size() == 0)
        {
            EXPECT_EQ (box ("Input Device").getTextWhenNothingSelected(), c.inputText);
        }
        EXPECT_EQ (box ("Output Device").getTextWhenNothingSelected(), c.outputText);
        // JUCE keeps two texts: one shown in the closed box, the other in its menu when opened
        // without entries. Both must give the reason.
        EXPECT_EQ (box ("Output Device").getTextWhenNoChoicesAvailable(), c.outputText);
        // Holds for all three cases because none has an output, even the one with an input.
        EXPECT_FALSE (button (UpdateTexts::executeButton).isEnabled());

        // A rescan that finds devices selects one: the list shows it instead.
        midi->problem = "";
        midi->inputs = midi->outputs = test::devices ({ "K4x" });
        click (UpdateTexts::rescanButton);
        EXPECT_EQ (box ("Output Device").getText(), "K4x");
        EXPECT_TRUE (button (UpdateTexts::executeButton).isEnabled());
    }
}

TEST_F (PanelFixture, RescanRefillsTheListsAndReappliesTheRule)
{
    // Starts with no devices at all, so that the first rescan has to turn Execute on.
    build();
    EXPECT_FALSE (button (UpdateTexts::executeButton).isEnabled());

    midi->inputs = test::devices ({ "A", "B", "C" });
    midi->outputs = test::devices ({ "X", "Y" });
    click (UpdateTexts::rescanButton);
    EXPECT_EQ (items ("Input Device"), juce::StringArray ({ "A#1", "B#2", "C#3" }));
    EXPECT_EQ (items ("Output Device"), juce::StringArray ({ "X#1", "Y#2" }));
    EXPECT_TRUE (button (UpdateTexts::executeButton).isEnabled());

    // Entries other than the first are selected in both lists; otherwise the return to the first
    // entry after the rescan couldn't be seen.
    box ("Input Device").setSelectedId (3);
    box ("Output Device").setSelectedId (2);
    midi->inputs = test::devices ({ "B", "C" });   // A was unplugged
    click (UpdateTexts::rescanButton);
    // An id is a place in the list and not a mark of the device: C was 3 and is 2 once A has gone.
    EXPECT_EQ (items ("Input Device"), juce::StringArray ({ "B#1", "C#2" }));
    EXPECT_EQ (box ("Input Device").getSelectedId(), 1) << "selection back to the first entry";
    // The outputs did not change, yet their selection goes back too: a rescan refills both lists.
    EXPECT_EQ (box ("Output Device").getSelectedId(), 1);
    EXPECT_TRUE (button (UpdateTexts::executeButton).isEnabled());

    // Losing the last output alone must turn Execute off, though inputs remain.
    midi->outputs = {};
    click (UpdateTexts::rescanButton);
    EXPECT_EQ (box ("Output Device").getNumItems(), 0);
    EXPECT_FALSE (button (UpdateTexts::executeButton).isEnabled());
    EXPECT_TRUE (alerts->boxes().empty());
}

// Linux lists ALSA's loopback "Midi Through" first: the lists start on the
// first real port instead, and keep the loopback as an entry.
TEST_F (PanelFixture, ListsStartOnTheFirstPortThatIsNotALoopback)
{
    struct Case { const char* what; std::initializer_list<const char*> ports; const char* selected; };
    // When loopback ports are all there is, the first of them is selected after all, so a list
    // with entries is not left without a selection.
    const Case cases[] = {
        { "loopback first",       { "Midi Through Port-0", "K4x MIDI 1", "Synth" }, "K4x MIDI 1" },
        { "two loopback ports",   { "Midi Through Port-0", "Midi Through Port-1", "K4x MIDI 1" }, "K4x MIDI 1" },
        { "loopback only",        { "Midi Through Port-0" },                        "Midi Through Port-0" },
        { "no loopback",          { "K4x MIDI 1", "Midi Through Port-0" },          "K4x MIDI 1" },
        { "empty",                {},                                               "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        midi->inputs = test::devices (c.ports);
        midi->outputs = test::devices (c.ports);
        build();
        for (const char* list : { "Input Device", "Output Device" })
        {
            EXPECT_EQ (box (list).getText(), c.selected) << list;
            EXPECT_EQ (box (list).getNumItems(), (int) c.ports.size()) << "the loopback stays in the list";
        }

        // The same after Rescan Device, from another selection.
        box ("Input Device").setSelectedId (box ("Input Device").getNumItems());
        // The last entry was selected just before. Where that differs from the expected one, as in
        // "no loopback", the rescan has to move the selection; for the empty list the last id is
        // 0, which selects nothing.
        click (UpdateTexts::rescanButton);
        EXPECT_EQ (box ("Input Device").getText(), c.selected);
    }

    // Execute opens the selected ports, not the loopback.
    midi->inputs = midi->outputs = test::devices ({ "Midi Through Port-0", "K4x MIDI 1" });
    build();
    click (UpdateTexts::executeButton);
    // The fake notes identifiers, which test::devices() forms as "id:" and the name.
    EXPECT_EQ (midi->openedInputs, juce::StringArray ("id:K4x MIDI 1"));
    EXPECT_EQ (midi->openedOutputs, juce::StringArray ("id:K4x MIDI 1"));
}

TEST_F (PanelFixture, InputThatFailsToOpenLeavesThePanelIdle)
{
    midi->inputs = test::devices ({ "Broken", "Good" });
    midi->outputs = test::devices ({ "Out" });
    // Failures are set by identifier, not by name. "Broken" is first in the list and so is
    // selected when the panel is built.
    midi->failingInputs.add ("id:Broken");
    build();

    click (UpdateTexts::executeButton);
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::inputNotOpened));
    EXPECT_EQ (alerts->boxes()[0].title, UpdateTexts::errorTitle);
    EXPECT_EQ (enabledControls(), idle);
    // The input is opened first, so when it fails the output must not have been touched.
    EXPECT_TRUE (midi->openedOutputs.isEmpty());
    EXPECT_FALSE (panel->isThreadRunning());

    // The second try opens the input selected then, by its identifier.
    box ("Input Device").setSelectedId (2);
    click (UpdateTexts::executeButton);
    // The fake notes attempts, failed ones included: "id:Broken" stays from the first click and
    // "id:Good" is added by the second.
    EXPECT_EQ (midi->openedInputs, juce::StringArray ({ "id:Broken", "id:Good" }));
    EXPECT_EQ (midi->openedOutputs, juce::StringArray ("id:Out"));
    // A failed try leaves nothing behind that blocks the next: this one gets as far as a running
    // update.
    EXPECT_EQ (enabledControls(), running);
}

TEST_F (PanelFixture, OutputThatFailsToOpenReleasesTheInput)
{
    // The input opens here and the output doesn't, the one order in which there is already
    // something to give back.
    midi->inputs = test::devices ({ "In" });
    midi->outputs = test::devices ({ "Broken" });
    midi->failingOutputs.add ("id:Broken");
    build();

    click (UpdateTexts::executeButton);
    EXPECT_EQ (alerts->messages(), juce::StringArray (UpdateTexts::outputNotOpened));
    EXPECT_EQ (alerts->boxes()[0].title, UpdateTexts::errorTitle);
    EXPECT_EQ (alerts->boxes()[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (midi->openInputCount, 0) << "the input just opened is released";
    EXPECT_FALSE (midi->inputStarted);
    EXPECT_EQ (enabledControls(), idle);
    EXPECT_FALSE (panel->isThreadRunning());
    // Neither the worker nor the panel may send before both devices are open.
    EXPECT_EQ (midi->sentMessages, 0);
}

TEST_F (PanelFixture, ExecuteDisablesEverythingAndStartsTheWorker)
{
    midi->inputs = test::devices ({ "In" });
    midi->outputs = test::devices ({ "Out" });
    build();

    click (UpdateTexts::executeButton);
    EXPECT_EQ (enabledControls(), running);
    EXPECT_TRUE (midi->inputStarted);
    // The request is sent from the worker's thread some time after the click, so the test runs the
    // message loop until it has been counted instead of checking at once.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return midi->sentMessages > 0; }))
        << "the worker sends the Identity request";
    // Nothing answers on the fake input, so the worker is still in its wait and the destruction
    // below meets it there.
    EXPECT_TRUE (panel->isThreadRunning()) << "waiting for the device's reply";

    // Destroying the panel while the worker waits ends it and releases the devices.
    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the panel has to end the thread and close the devices before it returns, because
    // the checks below follow directly.
    panel.reset();
    // JUCE kills a thread that outlasts the time given to stopThread(), so taking less than that
    // shows that the worker saw the exit request. The unsigned subtraction stays right when the
    // millisecond counter wraps.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, test::stopTimeoutMs) << "ended by itself, not killed";
    EXPECT_EQ (midi->openInputCount, 0);
    EXPECT_FALSE (midi->inputStarted);
    // A wait ended by the exit request must not be reported as a time-out.
    EXPECT_TRUE (alerts->boxes().empty()) << "no box after the exit request";
}
