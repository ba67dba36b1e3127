#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Text drawn in any script: JUCE 7 on Linux draws a string with one typeface
// and shows a box for every character that typeface lacks ("K4x 日本語" as
// "K4x □□□"). Here each character the font's typeface has no glyph for is
// drawn with a fallback typeface that has one, found by fontconfig (Debian's
// Noto CJK for Chinese, Japanese and Korean, Symbola for emoji and symbols:
// the fonts the package depends on). A port's name comes from the system or
// a driver, in any script: the lists and their menus draw names this way.
// Windows finds fallbacks for itself (its font linking): there the text is
// drawn as it is.
class FallbackText
{
public:
    // Runs of `text`, each with the font to draw it in: `font` wherever its
    // typeface has the glyphs, else a fallback font of the same height.
    struct Run
    {
        juce::String text;
        juce::Font font;
    };
    static std::vector<Run> runs (const juce::String& text, const juce::Font& font);

    // Whether every character of `text` is in `font`'s typeface.
    static bool fontHasAll (const juce::String& text, const juce::Font& font);

    // Draws `text` on one line in `area` (left, centred or right as
    // `justification` says, vertically centred) in the graphics' colour.
    static void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      juce::Rectangle<int> area, juce::Justification justification);

    // The family fontconfig gives for `character`, or none.
    static juce::String fallbackFamilyFor (juce::juce_wchar character);
};
