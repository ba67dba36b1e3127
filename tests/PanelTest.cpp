#include "panel/MainComponent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A panel on fake MIDI devices, with the shipped images.
struct PanelFixture : ::testing::Test
{
    test::TempFolder folder;
    std::shared_ptr<test::FakeMidiSystem> midi = std::make_shared<test::FakeMidiSystem>();
    std::shared_ptr<test::RecordingAlerts> alerts = std::make_shared<test::RecordingAlerts>();
    std::unique_ptr<MainComponent> panel;

    void SetUp() override { folder.copyShippedImages(); }

    void build (int requestPolls = 90000)
    {
        auto services = test::makeServices (midi, folder.get(), alerts);
        services.pollLimits.request = requestPolls;
        panel = std::make_unique<MainComponent> (services);
    }

    juce::ComboBox& box (const char* name)   { return *dynamic_cast<juce::ComboBox*> (test::findChild (*panel, name)); }
    juce::Button& button (const char* text)  { return *dynamic_cast<juce::Button*> (test::findChild (*panel, text)); }

    juce::StringArray items (const char* boxName)
    {
        juce::StringArray result;
        auto& b = box (boxName);
        for (int i = 0; i < b.getNumItems(); ++i)
            result.add (b.getItemText (i) + "#" + juce::String (b.getItemId (i)));
        return result;
    }

    void click (const char* text)
    {
        button (text).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Enabled state of Execute, Exit, Rescan Device and both lists, in that order.
    std::vector<bool> enabledControls()
    {
        return { button ("Execute").isEnabled(), button ("Exit").isEnabled(), button ("Rescan Device").isEnabled(),
                 box ("Input Device").isEnabled(), box ("Output Device").isEnabled() };
    }
};

const std::vector<bool> idle { true, true, true, true, true };
const std::vector<bool> running { false, false, false, false, false };
} // namespace

TEST_F (PanelFixture, LayoutAndColours)
{
    midi->inputs = test::devices ({ "In" });
    midi->outputs = test::devices ({ "Out" });
    build();

    EXPECT_EQ (panel->getWidth(), 500);
    EXPECT_EQ (panel->getHeight(), 210);
    EXPECT_EQ (panel->getThreadName(), "SysExThread");

    struct Case { const char* child; juce::Rectangle<int> bounds; int colourId; juce::Colour colour; };
    const Case cases[] = {
        { "Input Device",   { 120,  15, 356, 24 }, juce::ComboBox::buttonColourId,       juce::Colours::grey },
        { "Output Device",  { 120,  45, 356, 24 }, juce::ComboBox::buttonColourId,       juce::Colours::grey },
        { "Rescan Device",  { 356,  75, 120, 24 }, juce::TextButton::buttonColourId,     juce::Colours::grey },
        { "0/574555",       { 380, 103, 100, 24 }, -1, {} },
        { "Execute",        { 365, 170,  50, 24 }, juce::TextButton::buttonColourId,     juce::Colours::grey },
        { "Exit",           { 425, 170,  50, 24 }, juce::TextButton::buttonColourId,     juce::Colours::grey },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.child);
        auto* child = test::findChild (*panel, c.child);
        ASSERT_NE (child, nullptr);
        EXPECT_TRUE (child->isVisible());
        EXPECT_EQ (child->getBounds(), c.bounds);
        if (c.colourId >= 0)
        {
            EXPECT_EQ (child->findColour (c.colourId), c.colour);
        }
    }

    juce::ProgressBar* bar = nullptr;
    for (auto* child : panel->getChildren())
        if (auto* b = dynamic_cast<juce::ProgressBar*> (child))
            bar = b;
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (30, 130, 450, 24));
    EXPECT_EQ (bar->findColour (juce::ProgressBar::backgroundColourId), juce::Colours::silver);
    EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colours::blue);
    EXPECT_NE (dynamic_cast<ProgressBarLookAndFeel*> (&bar->getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<ProgressBarLookAndFeel*> (&button ("Exit").getLookAndFeel()), nullptr)
        << "only the progress bar has the custom look";

    auto* counter = dynamic_cast<juce::Label*> (test::findChild (*panel, "0/574555"));
    EXPECT_EQ (counter->getJustificationType(), juce::Justification (juce::Justification::centredRight));

    // Attached labels sit left of their lists, as tall as them.
    for (const auto& [text, list] : { std::pair { "Input Device:", "Input Device" }, std::pair { "Output Device:", "Output Device" } })
    {
        auto* label = test::findChild (*panel, text);
        ASSERT_NE (label, nullptr) << text;
        const auto listBounds = test::findChild (*panel, list)->getBounds();
        EXPECT_EQ (label->getRight(), listBounds.getX()) << text;
        EXPECT_EQ (label->getY(), listBounds.getY()) << text;
        EXPECT_EQ (label->getHeight(), listBounds.getHeight()) << text;
        EXPECT_GT (label->getX(), 0) << text;
    }

    // The panel's own drawing is a light grey fill.
    const auto snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (5, 200), juce::Colours::lightgrey);
}

TEST_F (PanelFixture, ExecuteIsEnabledOnlyWithDevicesOfBothKinds)
{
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
        build();
        EXPECT_EQ (button ("Execute").isEnabled(), c.enabled) << c.inputs.size() << "/" << c.outputs.size();
        EXPECT_TRUE (button ("Exit").isEnabled());
        EXPECT_TRUE (button ("Rescan Device").isEnabled());
        EXPECT_EQ (box ("Input Device").getSelectedId(), c.inputs.size() > 0 ? 1 : 0);
    }
}

// An empty list says why in its own text (what a list shows with nothing
// selected); a list with devices shows the selected one.
TEST_F (PanelFixture, EmptyListsSayWhy)
{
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
        EXPECT_EQ (box ("Input Device").getText(), c.inputs.size() > 0 ? juce::String (c.inputText) : juce::String());
        if (c.inputs.size() == 0)
        {
            EXPECT_EQ (box ("Input Device").getTextWhenNothingSelected(), c.inputText);
        }
        EXPECT_EQ (box ("Output Device").getTextWhenNothingSelected(), c.outputText);
        EXPECT_EQ (box ("Output Device").getTextWhenNoChoicesAvailable(), c.outputText);
        EXPECT_FALSE (button ("Execute").isEnabled());

        // A rescan that finds devices selects one: the list shows it instead.
        midi->problem = "";
        midi->inputs = midi->outputs = test::devices ({ "K4x" });
        click ("Rescan Device");
        EXPECT_EQ (box ("Output Device").getText(), "K4x");
        EXPECT_TRUE (button ("Execute").isEnabled());
    }
}

TEST_F (PanelFixture, RescanRefillsTheListsAndReappliesTheRule)
{
    build();
    EXPECT_FALSE (button ("Execute").isEnabled());

    midi->inputs = test::devices ({ "A", "B", "C" });
    midi->outputs = test::devices ({ "X", "Y" });
    click ("Rescan Device");
    EXPECT_EQ (items ("Input Device"), juce::StringArray ({ "A#1", "B#2", "C#3" }));
    EXPECT_EQ (items ("Output Device"), juce::StringArray ({ "X#1", "Y#2" }));
    EXPECT_TRUE (button ("Execute").isEnabled());

    box ("Input Device").setSelectedId (3);
    box ("Output Device").setSelectedId (2);
    midi->inputs = test::devices ({ "B", "C" });   // A was unplugged
    click ("Rescan Device");
    EXPECT_EQ (items ("Input Device"), juce::StringArray ({ "B#1", "C#2" }));
    EXPECT_EQ (box ("Input Device").getSelectedId(), 1) << "selection back to the first entry";
    EXPECT_EQ (box ("Output Device").getSelectedId(), 1);
    EXPECT_TRUE (button ("Execute").isEnabled());

    midi->outputs = {};
    click ("Rescan Device");
    EXPECT_EQ (box ("Output Device").getNumItems(), 0);
    EXPECT_FALSE (button ("Execute").isEnabled());
    EXPECT_TRUE (alerts->boxes().empty());
}

// Linux lists ALSA's loopback "Midi Through" first: the lists start on the
// first real port instead, and keep the loopback as an entry.
TEST_F (PanelFixture, ListsStartOnTheFirstPortThatIsNotALoopback)
{
    struct Case { const char* what; std::initializer_list<const char*> ports; const char* selected; };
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
        click ("Rescan Device");
        EXPECT_EQ (box ("Input Device").getText(), c.selected);
    }

    // Execute opens the selected ports, not the loopback.
    midi->inputs = midi->outputs = test::devices ({ "Midi Through Port-0", "K4x MIDI 1" });
    build();
    click ("Execute");
    EXPECT_EQ (midi->openedInputs, juce::StringArray ("id:K4x MIDI 1"));
    EXPECT_EQ (midi->openedOutputs, juce::StringArray ("id:K4x MIDI 1"));
}

TEST_F (PanelFixture, InputThatFailsToOpenLeavesThePanelIdle)
{
    midi->inputs = test::devices ({ "Broken", "Good" });
    midi->outputs = test::devices ({ "Out" });
    midi->failingInputs.add ("id:Broken");
    build();

    click ("Execute");
    EXPECT_EQ (alerts->messages(), juce::StringArray ("Can't open MIDI In device."));
    EXPECT_EQ (alerts->boxes()[0].title, "ERROR");
    EXPECT_EQ (enabledControls(), idle);
    EXPECT_TRUE (midi->openedOutputs.isEmpty());
    EXPECT_FALSE (panel->isThreadRunning());

    // The second try opens the input selected then, by its identifier.
    box ("Input Device").setSelectedId (2);
    click ("Execute");
    EXPECT_EQ (midi->openedInputs, juce::StringArray ({ "id:Broken", "id:Good" }));
    EXPECT_EQ (midi->openedOutputs, juce::StringArray ("id:Out"));
    EXPECT_EQ (enabledControls(), running);
}

TEST_F (PanelFixture, OutputThatFailsToOpenReleasesTheInput)
{
    midi->inputs = test::devices ({ "In" });
    midi->outputs = test::devices ({ "Broken" });
    midi->failingOutputs.add ("id:Broken");
    build();

    click ("Execute");
    EXPECT_EQ (alerts->messages(), juce::StringArray ("Can't open MIDI Out device."));
    EXPECT_EQ (alerts->boxes()[0].title, "ERROR");
    EXPECT_EQ (alerts->boxes()[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (midi->openInputCount, 0) << "the input just opened is released";
    EXPECT_FALSE (midi->inputStarted);
    EXPECT_EQ (enabledControls(), idle);
    EXPECT_FALSE (panel->isThreadRunning());
    EXPECT_EQ (midi->sentMessages, 0);
}

TEST_F (PanelFixture, ExecuteDisablesEverythingAndStartsTheWorker)
{
    midi->inputs = test::devices ({ "In" });
    midi->outputs = test::devices ({ "Out" });
    build();

    click ("Execute");
    EXPECT_EQ (enabledControls(), running);
    EXPECT_TRUE (midi->inputStarted);
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return midi->sentMessages > 0; }))
        << "the worker sends the Identity request";
    EXPECT_TRUE (panel->isThreadRunning()) << "waiting for the device's reply";

    // Destroying the panel while the worker waits ends it and releases the devices.
    const auto start = juce::Time::getMillisecondCounter();
    panel.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, test::stopTimeoutMs) << "ended by itself, not killed";
    EXPECT_EQ (midi->openInputCount, 0);
    EXPECT_FALSE (midi->inputStarted);
    EXPECT_TRUE (alerts->boxes().empty()) << "no box after the exit request";
}
