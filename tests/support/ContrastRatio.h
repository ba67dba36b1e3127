#pragma once

#include <istream>
#include <optional>

namespace test
{
// A colour as the screen gives it: 8 bits a channel, sRGB.
struct Rgb
{
    int red = 0, green = 0, blue = 0;
};

// WCAG 2.0's relative luminance of a colour: 0 for black, 1 for white.
double relativeLuminance (Rgb colour);

// WCAG 2.0's contrast ratio of two colours, in either order: from 1 (the
// same) to 21 (black and white). Text needs 4.5 against its background.
double contrastRatio (Rgb one, Rgb other);

// The darkest of the colours read from `pixels`, three numbers (R G B) each,
// separated by white space; none when there is none or a number is missing.
std::optional<Rgb> darkestOf (std::istream& pixels);
} // namespace test
