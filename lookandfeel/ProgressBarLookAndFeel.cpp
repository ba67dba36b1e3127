/*
 * Paints a progress bar in one pass, as a background fill, a lozenge scaled to the progress and an
 * optional line of text, keeping no state between calls.
 */
#include "ProgressBarLookAndFeel.h"

void ProgressBarLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                              double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.fillAll (background);

    const double innerWidth = width - 2.0;
    // Progress outside 0.0 to 1.0 is clamped: at width 202 the inner width is 200, so 0.25 gives
    // 50 and 1.5 gives 200.
    const auto barWidth = (float) juce::jlimit (0.0, innerWidth, progress * innerWidth);
    drawGlassLozenge (g, 1.0f, 1.0f, barWidth, (float) (height - 2), foreground,
                      0.5f, 0.0f, true, true, true, true);

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
