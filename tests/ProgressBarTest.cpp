#include "emulator/EmulatorMidiSystem.h"
#include "lookandfeel/ProgressBarLookAndFeel.h"
#include "panel/MainComponent.h"
#include "panel/PanelLayout.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

namespace
{
// The panel's bar.
constexpr int barWidth = PanelLayout::progressBar.width, barHeight = PanelLayout::progressBar.height;

// A bar coloured like the panel's, drawn by the look-and-feel into an image.
juce::Image render (double progress, const juce::String& text)
{
    double value = progress;
    juce::ProgressBar bar (value);
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::silver);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::blue);

    ProgressBarLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, barWidth, barHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        lookAndFeel.drawProgressBar (g, bar, barWidth, barHeight, progress, text);
    }
    return image;
}

// The text JUCE's ProgressBar passes for a value.
juce::String percentText (double value)
{
    return value >= 0.0 && value <= 1.0 ? juce::String (juce::roundToInt (value * 100.0)) + "%" : juce::String();
}

// The body of the glass bar; its one-pixel soft rim is paler and not counted.
bool isBluish (juce::Colour c) { return c.getBlue() > c.getRed() + 60 && c.getBlue() > c.getGreen() + 60; }

// Columns, on a row below the text, that show the glass bar.
std::pair<int, int> filledSpan (const juce::Image& image)
{
    const int row = barHeight - 3;
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (isBluish (image.getPixelAt (x, row)))
        {
            if (first < 0)
                first = x;
            last = x;
        }
    return { first, last < 0 ? 0 : last - first + 1 };
}

// Pixels in the middle of the bar that differ from their row's left neighbour
// (the glass bar's gradient runs vertically, so only text makes a row vary).
int textPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 4; y < barHeight - 4; ++y)
        for (int x = 150; x < 300; ++x)
            if (image.getPixelAt (x, y) != image.getPixelAt (x - 1, y))
                ++count;
    return count;
}
} // namespace

TEST (ProgressBarLookAndFeel, PixelFactsPerValue)
{
    struct Case { double value; int firstFilled; int filledWidth; bool text; };
    const Case cases[] = {
        { 0.0,  -1, 0,   true },
        { 0.5,  1,  224, true },
        { 1.0,  1,  448, true },
        { -0.2, -1, 0,   false },
        { 1.3,  1,  448, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto image = render (c.value, percentText (c.value));
        const auto [first, width] = filledSpan (image);
        EXPECT_EQ (first, c.firstFilled);
        EXPECT_NEAR (width, c.filledWidth, 1) << "anti-aliased edge";

        // Background beyond the glass bar and its rim: silver.
        for (int x = c.filledWidth + 2; x < barWidth; x += 7)
            ASSERT_EQ (image.getPixelAt (x, barHeight - 3), juce::Colours::silver) << "x " << x;
        EXPECT_EQ (image.getPixelAt (barWidth - 1, barHeight - 1), c.filledWidth < 448 ? juce::Colours::silver
                                                                                       : image.getPixelAt (0, barHeight - 1));

        EXPECT_EQ (textPixels (image) > 20, c.text);
    }
}

TEST (ProgressBarLookAndFeel, TextUsesTheContrastingColour)
{
    // Over silver with a blue bar, the contrasting colour is black: the text's
    // pixels are greys from silver down to (nearly) black, never tinted.
    const auto textColour = juce::Colour::contrasting (juce::Colours::silver, juce::Colours::blue);
    ASSERT_EQ (textColour, juce::Colours::black);

    const auto image = render (0.0, "0%");
    float darkest = 1.0f;
    for (int y = 0; y < barHeight; ++y)
        for (int x = 200; x < 250; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            ASSERT_TRUE (pixel.getRed() == pixel.getGreen() && pixel.getGreen() == pixel.getBlue()) << x << "," << y;
            darkest = std::min (darkest, pixel.getBrightness());
        }
    EXPECT_LT (darkest, 0.2f);
}

TEST (ProgressBarLookAndFeel, FullBarIsStillAtOneHundredPercent)
{
    // JUCE's own drawing animates stripes at 1.0; this one draws the same image every time.
    const auto first = render (1.0, "100%");
    juce::Thread::sleep (50);
    const auto second = render (1.0, "100%");
    for (int y = 0; y < barHeight; ++y)
        for (int x = 0; x < barWidth; ++x)
            ASSERT_EQ (first.getPixelAt (x, y), second.getPixelAt (x, y));
}

// The panel's own bar, rendered with the panel, at several progress values.
TEST (ProgressBarLookAndFeel, PanelBarAsTheUserSeesIt)
{
    test::TempFolder folder;
    folder.copyShippedImages();
    auto midi = std::make_shared<test::FakeMidiSystem>();
    MainComponent panel (test::makeServices (midi, folder.get(), std::make_shared<test::RecordingAlerts>()));

    juce::ProgressBar* bar = nullptr;
    for (auto* child : panel.getChildren())
        if (auto* b = dynamic_cast<juce::ProgressBar*> (child))
            bar = b;
    ASSERT_NE (bar, nullptr);

    const auto snapshot = panel.createComponentSnapshot (panel.getLocalBounds());
    const auto barImage = snapshot.getClippedImage (bar->getBounds());
    EXPECT_EQ (filledSpan (barImage).second, 0);
    EXPECT_GT (textPixels (barImage), 20) << "0%";
    EXPECT_EQ (barImage.getPixelAt (0, 0), juce::Colours::silver);

    for (double value : { 0.5, 1.0 })
    {
        juce::Image image (juce::Image::ARGB, barWidth, barHeight, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        bar->getLookAndFeel().drawProgressBar (g, *bar, barWidth, barHeight, value, percentText (value));
        EXPECT_NEAR (filledSpan (image).second, (int) (value * 448), 1) << value;
    }
}

// After a whole update the panel itself shows the full, still bar with "100%".
TEST (ProgressBarLookAndFeel, PanelBarIsFullAfterAnUpdate)
{
    test::TempFolder folder;
    folder.copyShippedImages();
    EmulatorMidiSystem::Options options;
    options.deliverSynchronously = true;
    auto midi = std::make_shared<EmulatorMidiSystem> (std::make_shared<DeviceEmulator>(), options);
    auto alerts = std::make_shared<test::RecordingAlerts>();
    MainComponent panel (test::makeServices (midi, folder.get(), alerts));

    dynamic_cast<juce::Button*> (test::findChild (panel, UpdateTexts::executeButton))->triggerClick();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return alerts->messages().contains (UpdateTexts::completed); }, test::wholeUpdateMs));
    // The bar's own timer catches up with the progress.
    const auto bar = [&] { return panel.createComponentSnapshot (panel.getLocalBounds()).getClippedImage ({ PanelLayout::progressBar.x, PanelLayout::progressBar.y, barWidth, barHeight }); };
    test::runMessageLoopUntil ([&] { return std::abs (filledSpan (bar()).second - 448) <= 1; });

    const auto barImage = bar();
    const auto [first, width] = filledSpan (barImage);
    EXPECT_EQ (first, 1);
    EXPECT_NEAR (width, 448, 1);
    EXPECT_GT (textPixels (barImage), 20) << "100%";
}
