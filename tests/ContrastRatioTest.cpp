// The window tests' measure of readable text (contrast-ratio): WCAG 2.0's
// contrast ratio, and the darkest pixel of an area read off the screen.
#include "support/ContrastRatio.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (ContrastRatio, WcagRatiosOfKnownPairs)
{
    struct Case { const char* what; test::Rgb one, other; double ratio; };
    const Case cases[] = {
        { "black on white",          { 0, 0, 0 },       { 255, 255, 255 }, 21.0 },
        { "white on black",          { 255, 255, 255 }, { 0, 0, 0 },       21.0 },
        { "a colour on itself",      { 211, 211, 211 }, { 211, 211, 211 }, 1.0 },
        // #767676, the lightest grey that still reads on white, and #777777.
        { "#767676 on white",        { 118, 118, 118 }, { 255, 255, 255 }, 4.54 },
        { "#777777 on white",        { 119, 119, 119 }, { 255, 255, 255 }, 4.48 },
        { "pure red on black",       { 255, 0, 0 },     { 0, 0, 0 },       5.25 },
        { "black on the panel grey", { 0, 0, 0 },       { 211, 211, 211 }, 14.03 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (test::contrastRatio (c.one, c.other), c.ratio, 0.005) << c.what;
}

// Each channel weighs as the eye sees it: green most, blue least.
TEST (ContrastRatio, LuminanceWeighsTheChannels)
{
    EXPECT_NEAR (test::relativeLuminance ({ 255, 0, 0 }), 0.2126, 1e-9);
    EXPECT_NEAR (test::relativeLuminance ({ 0, 255, 0 }), 0.7152, 1e-9);
    EXPECT_NEAR (test::relativeLuminance ({ 0, 0, 255 }), 0.0722, 1e-9);
    EXPECT_NEAR (test::relativeLuminance ({ 255, 255, 255 }), 1.0, 1e-9);
}

TEST (ContrastRatio, DarkestPixelByLuminance)
{
    struct Case { const char* what; const char* pixels; bool found; int red, green, blue; };
    const Case cases[] = {
        { "grey text on the panel",   "211 211 211\n30 30 30\n100 100 100\n", true,  30, 30, 30 },
        { "one pixel, no line break", "7 8 9",                                true,  7, 8, 9 },
        // Blue has the greater sum of channels but is the darker to the eye.
        { "by luminance, not by sum", "80 80 80\n0 0 255\n",                  true,  0, 0, 255 },
        { "no pixels",                "",                                     false, 0, 0, 0 },
        { "a channel missing",        "211 211 211\n30 30\n",                 false, 0, 0, 0 },
        { "not numbers",              "211 211 211\nsrgb(0,0,0)\n",           false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        std::istringstream pixels (c.pixels);
        const auto darkest = test::darkestOf (pixels);
        ASSERT_EQ (darkest.has_value(), c.found) << c.what;
        if (darkest)
        {
            EXPECT_EQ (darkest->red, c.red) << c.what;
            EXPECT_EQ (darkest->green, c.green) << c.what;
            EXPECT_EQ (darkest->blue, c.blue) << c.what;
        }
    }
}
