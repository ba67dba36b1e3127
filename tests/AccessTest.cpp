// The window by keyboard alone and as screen readers see it, through JUCE's
// own paths: keys go in where the platform hands them to JUCE
// (ComponentPeer::handleKeyPress), and every control is read through the
// accessibility handler that JUCE bridges to UI Automation and VoiceOver.
//
// The AccessFixture cases need the window's keyboard focus, so ctest runs them
// on an X display of their own; they skip without a display.
#include "app/HelloWorldWindow.h"
#include "device/DeviceFirmData.h"
#include "emulator/EmulatorMidiSystem.h"
#include "emulator/FaultScript.h"
#include "lookandfeel/UpdaterLookAndFeel.h"
#include "panel/ByteCounterLabel.h"
#include "panel/MainComponent.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

namespace
{
juce::KeyPress key (int code, juce::ModifierKeys modifiers = {}) { return juce::KeyPress (code, modifiers, 0); }
const auto tab = key (juce::KeyPress::tabKey);
const auto shiftTab = key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
const auto space = key (juce::KeyPress::spaceKey);
const auto returnKey = key (juce::KeyPress::returnKey);
const auto escape = key (juce::KeyPress::escapeKey);

// What a screen reader is told of one control.
struct Reading
{
    juce::AccessibilityRole role;
    juce::String title, value;
    bool enabled, focused;
};

Reading read (juce::Component& control)
{
    auto* handler = control.getAccessibilityHandler();
    if (handler == nullptr)
        return { juce::AccessibilityRole::ignored, "(no handler)", {}, false, false };
    juce::String value;
    if (auto* v = handler->getValueInterface())
        value = v->getCurrentValueAsString();
    return { handler->getRole(), handler->getTitle(), value, control.isEnabled(), handler->getCurrentState().isFocused() };
}

struct AccessFixture : ::testing::Test
{
    test::TempFolder folder;
    UpdaterLookAndFeel lookAndFeel;
    std::unique_ptr<HelloWorldWindow> window;
    MainComponent* panel = nullptr;

    void SetUp() override
    {
        if (! test::haveDisplay())
            GTEST_SKIP() << "no display";
        folder.copyShippedImages();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // The window on `midi`, once it has the keyboard focus.
    void open (std::shared_ptr<MidiDeviceSystem> midi, std::shared_ptr<AlertPresenter> alerts = nullptr,
               PanelServices::PollLimits limits = {})
    {
        auto services = test::makeServices (midi, folder.get(), nullptr);
        services.alerts = alerts != nullptr ? alerts : std::make_shared<AlertPresenter>();
        services.pollLimits = limits;
        panel = new MainComponent (services);
        window = std::make_unique<HelloWorldWindow> (panel);
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return window->getPeer() != nullptr
                                                                 && window->getPeer()->isFocused(); }))
            << "the window never got the keyboard focus";
    }

    juce::Component& control (const char* nameOrText) { return *test::findChild (*panel, nameOrText); }

    juce::Component& progressBar()
    {
        for (auto* child : panel->getChildren())
            if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
                return *child;
        throw std::runtime_error ("no progress bar");
    }

    juce::Component& counter()
    {
        for (auto* child : panel->getChildren())
            if (dynamic_cast<ByteCounterLabel*> (child) != nullptr)
                return *child;
        throw std::runtime_error ("no byte counter");
    }

    // The name (or text) of the control that has the focus; "" for none.
    juce::String focused()
    {
        auto* f = juce::Component::getCurrentlyFocusedComponent();
        if (f == nullptr || ! panel->isParentOf (f))
            return {};
        if (auto* b = dynamic_cast<juce::Button*> (f))
            return b->getButtonText();
        return f->getName();
    }

    // A key as the platform delivers it to the window.
    void press (const juce::KeyPress& k, juce::Component* to = nullptr)
    {
        auto* target = to != nullptr ? to : window.get();
        target->getPeer()->handleKeyPress (k);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    juce::AlertWindow* currentBox()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }
};

std::shared_ptr<EmulatorMidiSystem> emulatedDevice (const char* faults = "", bool notInUpdateMode = false)
{
    DeviceEmulator::Options options;
    juce::String error;
    FaultScript::parse (faults, options.faults, error);
    options.inUpdateMode = ! notInUpdateMode;
    return std::make_shared<EmulatorMidiSystem> (std::make_shared<DeviceEmulator> (options), EmulatorMidiSystem::Options());
}
} // namespace

// A whole update by keyboard: the focus starts on the Input Device list, Tab
// reaches Execute, Space starts the update; while it runs no control has the
// focus; Return closes the box, and the focus is then on Exit. At each stage
// every control reads out its role, its title (what a sighted user reads
// beside it), whether it is enabled and focused, and its value.
TEST_F (AccessFixture, AWholeUpdateByKeyboardAsAReaderHearsIt)
{
    // The third Code packet's reply comes late: the update holds there for
    // 4 s while the test reads it, time enough for a busy machine (the packet's
    // wait is long enough not to time out first).
    open (emulatedDevice ("delay:code#3=4000"), nullptr, { 90000, 30000 });
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return focused() == "Input Device"; }))
        << "focus at start: " << focused();

    using Role = juce::AccessibilityRole;
    const juce::String total (test::shippedImagesTotal());
    struct Row { const char* control; Role role; const char* title; };
    const Row rows[] = {
        { "Input Device",             Role::comboBox, "Input Device" },
        { "Output Device",            Role::comboBox, "Output Device" },
        { UpdateTexts::rescanButton,  Role::button,   UpdateTexts::rescanButton },
        { UpdateTexts::executeButton, Role::button,   UpdateTexts::executeButton },
        { UpdateTexts::exitButton,    Role::button,   UpdateTexts::exitButton },
    };
    // Per stage: which controls are enabled, and which has the focus.
    const auto checkControls = [&] (const char* stage, std::vector<bool> enabled, const juce::String& focus)
    {
        SCOPED_TRACE (stage);
        for (size_t i = 0; i < std::size (rows); ++i)
        {
            const auto reading = read (control (rows[i].control));
            EXPECT_EQ (reading.role, rows[i].role) << rows[i].control;
            EXPECT_EQ (reading.title, rows[i].title) << rows[i].control;
            EXPECT_EQ (reading.enabled, enabled[i]) << rows[i].control;
            EXPECT_EQ (reading.focused, focus == rows[i].control) << rows[i].control;
            if (rows[i].role == Role::comboBox)
            {
                EXPECT_EQ (reading.value, "K4x Emulator") << "the chosen device is the list's value";
            }
        }
        EXPECT_EQ (focused(), focus);
    };
    const auto progressValue = [&]
    {
        return progressBar().getAccessibilityHandler()->getValueInterface()->getCurrentValue();
    };

    // Before.
    checkControls ("before", { true, true, true, true, true }, "Input Device");
    EXPECT_EQ (read (progressBar()).role, Role::progressBar);
    EXPECT_EQ (read (progressBar()).title, "Update progress");
    EXPECT_EQ (progressValue(), 0.0);
    EXPECT_EQ (read (counter()).title, "0 of " + total + " bytes");
    EXPECT_EQ (read (counter()).value, "0 of " + total + " bytes");
    auto* windowHandler = window->getAccessibilityHandler();
    EXPECT_EQ (windowHandler->getRole(), Role::window);
    EXPECT_EQ (windowHandler->getTitle(), myProduct + " Updater");

    // Tab to Execute, Space.
    press (tab);
    press (tab);
    press (tab);
    ASSERT_EQ (focused(), UpdateTexts::executeButton);
    press (space);

    // During: held at the late reply, two packets written.
    const auto written = juce::String (2 * 4096);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel->getProgress() > 0.0; }));
    // The bar's own timer catches up with the progress.
    test::runMessageLoopUntil ([&] { return std::abs (progressValue() - 8192.0 / test::shippedImagesTotal()) < 0.001; });
    checkControls ("during", { false, false, false, false, false }, {});
    EXPECT_EQ (read (counter()).title, written + " of " + total + " bytes");
    EXPECT_NEAR (progressValue(), 8192.0 / test::shippedImagesTotal(), 0.001);
    press (tab);
    EXPECT_EQ (focused(), "") << "Tab finds nothing to focus while the update runs";

    // The box: announced with its title and text; Return closes it.
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return currentBox() != nullptr; }));
    auto* box = currentBox();
    auto* boxHandler = box->getAccessibilityHandler();
    EXPECT_EQ (boxHandler->getRole(), Role::dialogWindow);
    EXPECT_TRUE (boxHandler->getDescription().contains (UpdateTexts::completed)) << boxHandler->getDescription();
    press (returnKey, box);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return currentBox() == nullptr && focused() == UpdateTexts::exitButton; }))
        << "focus after the box: " << focused();

    // After.
    checkControls ("after", { false, false, false, false, true }, UpdateTexts::exitButton);
    EXPECT_EQ (read (counter()).title, total + " of " + total + " bytes");
    EXPECT_EQ (progressValue(), 1.0);
    press (tab);
    EXPECT_EQ (focused(), UpdateTexts::exitButton) << "Tab stays on the one control left";
}

// Tab and Shift-Tab go round the controls in reading order and skip the
// disabled ones; the lists choose with the arrow keys.
TEST_F (AccessFixture, TabGoesRoundInReadingOrder)
{
    struct Case { const char* what; bool withOutput; juce::StringArray order; };
    const Case cases[] = {
        { "devices of both kinds", true, { "Input Device", "Output Device", UpdateTexts::rescanButton, UpdateTexts::executeButton, UpdateTexts::exitButton } },
        { "no output: Execute disabled", false, { "Input Device", "Output Device", UpdateTexts::rescanButton, UpdateTexts::exitButton } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = test::devices ({ "A", "B" });
        if (c.withOutput)
            midi->outputs = test::devices ({ "Out" });
        open (midi);
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return focused() == "Input Device"; })) << focused();

        juce::StringArray forwards { focused() }, backwards { focused() };
        for (int i = 0; i < c.order.size(); ++i)
        {
            press (tab);
            forwards.add (focused());
        }
        for (int i = 0; i < c.order.size(); ++i)
        {
            press (shiftTab);
            backwards.add (focused());
        }
        auto expectedForwards = c.order;
        expectedForwards.add (c.order[0]);   // round to the first
        EXPECT_EQ (forwards, expectedForwards);
        auto expectedBackwards = expectedForwards;
        std::reverse (expectedBackwards.begin(), expectedBackwards.end());
        EXPECT_EQ (backwards, expectedBackwards);

        // The arrow keys choose in the focused list.
        auto& input = dynamic_cast<juce::ComboBox&> (control ("Input Device"));
        EXPECT_EQ (input.getText(), "A");
        press (key (juce::KeyPress::downKey));
        EXPECT_EQ (input.getText(), "B");
        EXPECT_EQ (read (input).value, "B");
        press (key (juce::KeyPress::upKey));
        EXPECT_EQ (input.getText(), "A");
        window.reset();
    }
}

// Every message box closes by Return and by Escape, with its one button.
TEST_F (AccessFixture, BoxesCloseByReturnAndEscape)
{
    for (const auto& k : { returnKey, escape })
    {
        SCOPED_TRACE (k.getTextDescription());
        open (emulatedDevice ("", true));
        press (tab);
        press (tab);
        press (tab);
        press (space);
        ASSERT_TRUE (test::runMessageLoopUntil ([this] { return currentBox() != nullptr; }));
        auto* box = currentBox();
        auto* handler = box->getAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), UpdateTexts::errorTitle);
        EXPECT_EQ (handler->getDescription(), juce::String (UpdateTexts::errorTitle) + ". " + UpdateTexts::notInUpdateMode);
        press (k, box);
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return currentBox() == nullptr && ! panel->isThreadRunning(); }));
        EXPECT_EQ (focused(), UpdateTexts::exitButton);
        window.reset();
    }
}

// The focus mark: the focused button and list differ from their unfocused
// look only in a ring along their edge; inside it they are drawn as before.
TEST_F (AccessFixture, FocusMarkIsARingAndNothingElse)
{
    auto midi = std::make_shared<test::FakeMidiSystem>();
    midi->inputs = test::devices ({ "A" });
    midi->outputs = test::devices ({ "Out" });
    open (midi);
    for (const char* name : { "Input Device", UpdateTexts::rescanButton })
    {
        SCOPED_TRACE (name);
        auto& c = control (name);
        c.grabKeyboardFocus();
        ASSERT_TRUE (c.hasKeyboardFocus (false));
        const auto withMark = c.createComponentSnapshot (c.getLocalBounds());
        (juce::String (name) == "Input Device" ? control (UpdateTexts::exitButton) : control ("Input Device")).grabKeyboardFocus();
        ASSERT_FALSE (c.hasKeyboardFocus (false));
        const auto plain = c.createComponentSnapshot (c.getLocalBounds());

        // The mark keeps to the edge and the lozenge's round ends; the text
        // and the middle stay as they were.
        const auto middle = c.getLocalBounds().reduced (c.getHeight() / 2 + 1, 6);
        int darkened = 0, insideChanged = 0;
        for (int y = 0; y < withMark.getHeight(); ++y)
            for (int x = 0; x < withMark.getWidth(); ++x)
            {
                const auto before = plain.getPixelAt (x, y), after = withMark.getPixelAt (x, y);
                if (before == after)
                    continue;
                if (middle.contains (x, y))
                    ++insideChanged;
                else if (after.getPerceivedBrightness() < 0.3f && after.getPerceivedBrightness() < before.getPerceivedBrightness())
                    ++darkened;
            }
        EXPECT_GT (darkened, c.getWidth() + c.getHeight()) << "a dark ring all round";
        EXPECT_EQ (insideChanged, 0) << "nothing else changes";
    }
}

TEST (ByteCounter, IsReadAsBytesOfTotal)
{
    struct Case { const char* shown; const char* spoken; };
    const Case cases[] = {
        { "0/600000",      "0 of 600000 bytes" },
        { "8192/600000",   "8192 of 600000 bytes" },
        { "600000/600000", "600000 of 600000 bytes" },
        { "0/0",           "0 of 0 bytes" },
        { "",              "" },            // anything else is read as shown
        { "12/",           "12/" },
        { "a/b",           "a/b" },
        { "1/2/3",         "1/2/3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ByteCounterLabel::spokenText (c.shown), c.spoken) << c.shown;
}
