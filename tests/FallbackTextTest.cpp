#include "lookandfeel/FallbackText.h"
#include "lookandfeel/UpdaterLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// `text` drawn black on white, by FallbackText or as JUCE draws it alone.
juce::Image drawn (const juce::String& text, const juce::Font& font, bool withFallback)
{
    juce::Image image (juce::Image::RGB, 120, 30, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    if (withFallback)
        FallbackText::draw (g, text, font, image.getBounds(), juce::Justification::centredLeft);
    else
    {
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centredLeft);
    }
    return image;
}

bool same (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

#if ! JUCE_WINDOWS   // Windows draws with its own fallbacks (font linking)
// A name in a script the main typeface lacks is drawn with a typeface that
// has it: never the main one's box. (The fonts the package depends on:
// Noto CJK, Symbola.)
TEST (FallbackText, EveryCharacterFromATypefaceThatHasIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font font (UpdaterLookAndFeel::preferredSansSerif, 15.0f, juce::Font::plain);
    struct Case { const char* what; const char* text; bool mainHasIt; };
    const Case cases[] = {
        { "Latin with accents", "\xc3\x89mulateur",                      true },
        { "Cyrillic",           "\xd0\xa1\xd0\xb8\xd0\xbd\xd1\x82",       true },
        { "Greek",              "\xce\xa3\xcf\x8d\xce\xbd\xce\xb8",       true },
        { "CJK",                "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",   false },
        { "kana",               "\xe3\x82\xb7\xe3\x83\xb3\xe3\x82\xbb",   false },
        { "emoji",              "\xf0\x9f\x8e\xb9",                       false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = juce::String::fromUTF8 (c.text);
        EXPECT_EQ (FallbackText::fontHasAll (text, font), c.mainHasIt);
        const auto runs = FallbackText::runs ("K4x " + text, font);
        ASSERT_FALSE (runs.empty());
        EXPECT_EQ (runs.front().font, font) << "the main typeface where it has the glyphs";
        for (const auto& run : runs)
            EXPECT_TRUE (FallbackText::fontHasAll (run.text, run.font)) << run.text << " in " << run.font.getTypefaceName();
        if (! c.mainHasIt)
        {
            ASSERT_EQ (runs.size(), 2u);
            EXPECT_NE (runs.back().font.getTypefacePtr()->getName(), font.getTypefacePtr()->getName());
            // What JUCE alone draws (a box a character) is not what is drawn.
            EXPECT_FALSE (same (drawn (text, font, true), drawn (text, font, false)));
        }
    }
}
#endif
