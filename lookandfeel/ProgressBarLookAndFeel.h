#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the updater's progress bar: a flat glass bar as long as the progress on
// the background colour, with the percentage centred on top. Unlike JUCE's own
// drawing it shows the same still bar for every value (no stripes at 1.0 or
// below 0.0). Derived from the classic look, the program's default
// (UpdaterLookAndFeel), whose static drawGlassLozenge it uses.
class ProgressBarLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ProgressBarLookAndFeel() = default;
    ~ProgressBarLookAndFeel() override = default;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                          double progress, const juce::String& textToShow) override;
};
