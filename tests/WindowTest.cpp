// Tests that need a display (run under Xvfb); they skip without one.
#include "app/HelloWorldWindow.h"
#include "device/DeviceFirmData.h"
#include "emulator/EmulatorMidiSystem.h"
#include "lookandfeel/UpdaterLookAndFeel.h"
#include "panel/MainComponent.h"
#include "panel/PanelLayout.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

namespace
{
struct WindowFixture : ::testing::Test
{
    test::TempFolder folder;

    void SetUp() override
    {
        if (! test::haveDisplay())
            GTEST_SKIP() << "no display";
        folder.copyShippedImages();
    }

    juce::AlertWindow* currentAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }
};
} // namespace

TEST_F (WindowFixture, WindowFramesThePanel)
{
    auto midi = std::make_shared<test::FakeMidiSystem>();
    HelloWorldWindow window (new MainComponent (test::makeServices (midi, folder.get(), std::make_shared<test::RecordingAlerts>())));

    EXPECT_EQ (window.getName(), myProduct + " Updater");
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colours::black);
    EXPECT_NE (window.getMinimiseButton(), nullptr);
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    auto* content = window.getContentComponent();
    ASSERT_NE (dynamic_cast<MainComponent*> (content), nullptr);
    EXPECT_EQ (content->getWidth(), PanelLayout::width);
    EXPECT_EQ (content->getHeight(), PanelLayout::height);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window.getBounds().getCentreX(), screen.getCentreX(), 1);
    EXPECT_NEAR (window.getBounds().getCentreY(), screen.getCentreY(), 1);
}

// A real AlertWindow raised by the worker: it blocks the worker until the user
// dismisses it, and only then is Exit enabled.
TEST_F (WindowFixture, WorkerBoxBlocksUntilDismissed)
{
    DeviceEmulator::Options deviceOptions;
    juce::String error;
    ASSERT_TRUE (FaultScript::parse ("drop:identity#1", deviceOptions.faults, error));
    auto midi = std::make_shared<EmulatorMidiSystem> (std::make_shared<DeviceEmulator> (deviceOptions),
                                                      EmulatorMidiSystem::Options());
    auto services = test::makeServices (midi, folder.get(), nullptr);
    services.alerts = std::make_shared<AlertPresenter>();
    services.pollLimits.request = 20;

    auto* panel = new MainComponent (services);
    HelloWorldWindow window (panel);
    auto* exitButton = dynamic_cast<juce::Button*> (test::findChild (*panel, UpdateTexts::exitButton));
    dynamic_cast<juce::Button*> (test::findChild (*panel, UpdateTexts::executeButton))->triggerClick();

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return currentAlert() != nullptr; }));
    auto* alert = currentAlert();
    EXPECT_EQ (alert->getName(), UpdateTexts::errorTitle);
    EXPECT_EQ (alert->getDescription(), juce::String (UpdateTexts::errorTitle) + ". " + UpdateTexts::timeOut[0]);
    EXPECT_EQ (alert->getNumButtons(), 1);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (panel->isThreadRunning()) << "the worker waits for the box";
    EXPECT_FALSE (exitButton->isEnabled());

    alert->exitModalState (1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! panel->isThreadRunning() && exitButton->isEnabled(); }));
    EXPECT_EQ (currentAlert(), nullptr);
}

// Closing the window while a real worker box is open: the box goes with the
// panel, before JUCE's own teardown (which would delete it after the timer
// thread it uses has gone, and crash), and the worker ends at once.
TEST_F (WindowFixture, ClosingWithAWorkerBoxOpenClosesTheBox)
{
    for (const char* faults : { "drop:identity#1", "" })   // an error box, the success box
    {
        SCOPED_TRACE (faults);
        DeviceEmulator::Options deviceOptions;
        juce::String error;
        ASSERT_TRUE (FaultScript::parse (faults, deviceOptions.faults, error));
        EmulatorMidiSystem::Options midiOptions;
        midiOptions.deliverSynchronously = true;
        auto midi = std::make_shared<EmulatorMidiSystem> (std::make_shared<DeviceEmulator> (deviceOptions), midiOptions);
        auto services = test::makeServices (midi, folder.get(), nullptr);
        services.alerts = std::make_shared<AlertPresenter>();
        services.pollLimits.request = 20;

        auto* panel = new MainComponent (services);
        auto window = std::make_unique<HelloWorldWindow> (panel);
        dynamic_cast<juce::Button*> (test::findChild (*panel, UpdateTexts::executeButton))->triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return currentAlert() != nullptr; }));
        juce::Component::SafePointer<juce::AlertWindow> box (currentAlert());

        const auto before = juce::Time::getMillisecondCounter();
        window.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, test::stopTimeoutMs) << "ended by itself, not killed";
        EXPECT_EQ (box.getComponent(), nullptr) << "the box was deleted with the panel";
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    }
}

// "Execute" fits its 50-pixel button in the program's look: the text that the
// look's button drawing lays out (JUCE's fitted text, squeezed to no less than
// its minimum scale, else cut with an ellipsis) is the whole word.
TEST_F (WindowFixture, ExecuteIsShownInFullOnItsButton)
{
    UpdaterLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        auto midi = std::make_shared<test::FakeMidiSystem>();
        midi->inputs = midi->outputs = test::devices ({ "Port" });
        MainComponent panel (test::makeServices (midi, folder.get(), std::make_shared<test::RecordingAlerts>()));
        auto& button = *dynamic_cast<juce::TextButton*> (test::findChild (panel, UpdateTexts::executeButton));
        ASSERT_EQ (button.getWidth(), 50);
        ASSERT_TRUE (button.isEnabled());

        const auto font = look.getTextButtonFont (button, button.getHeight());
        if (juce::Font::findAllTypefaceNames().contains (UpdaterLookAndFeel::preferredSansSerif))
        {
            EXPECT_EQ (font.getTypefacePtr()->getName(), UpdaterLookAndFeel::preferredSansSerif);
        }

        // The text area of the classic look's drawButtonText.
        const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
        const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f),
                                       2 + juce::jmin (button.getHeight(), button.getWidth()) / 2 / 2);
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (font, button.getButtonText(), (float) indent, (float) yIndent,
                              (float) (button.getWidth() - 2 * indent), (float) (button.getHeight() - 2 * yIndent),
                              juce::Justification::centred, 2);
        juce::String shown;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            shown += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        EXPECT_EQ (shown, UpdateTexts::executeButton);

        // And it is drawn: dark text pixels across most of the button's width.
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        int left = button.getWidth(), right = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 8; y < 16; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.25f)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        EXPECT_GE (right - left, 28) << "text from x = " << left << " to " << right;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The program's own boxes on the message thread are modal AlertWindows with
// one "OK" button; here the image-error box shown while the panel is built.
TEST_F (WindowFixture, ImageErrorBoxIsShownBeforeThePanelExists)
{
    folder.file ("Preset.BIN").deleteFile();
    auto midi = std::make_shared<test::FakeMidiSystem>();
    auto services = test::makeServices (midi, folder.get(), nullptr);
    services.alerts = std::make_shared<AlertPresenter>();

    juce::String seen;
    int buttons = 0;
    // Runs inside the box's modal loop and dismisses it.
    struct Dismisser : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    } dismisser;
    dismisser.onTick = [&]
    {
        if (auto* alert = currentAlert())
        {
            seen = alert->getDescription();
            buttons = alert->getNumButtons();
            alert->exitModalState (1);
        }
    };
    dismisser.startTimer (50);

    MainComponent panel (services);
    dismisser.stopTimer();
    EXPECT_EQ (seen, juce::String (UpdateTexts::errorTitle) + ". " + DeviceFirmData::findRegionOfImage ("Preset")->missingText);
    EXPECT_EQ (buttons, 1);
    EXPECT_FALSE (panel.allImagesLoaded());
}
