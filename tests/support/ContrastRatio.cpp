/*
 * Converts sRGB pixels to luminance by making each channel linear and weighting the three,
 * compares two luminances as a ratio, and scans a stream for the pixel of least luminance.
 */
#include "ContrastRatio.h"

#include <algorithm>
#include <cmath>

namespace test
{
namespace
{
double linear (int channel)
{
    const auto c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance (Rgb colour)
{
    return 0.2126 * linear (colour.red) + 0.7152 * linear (colour.green) + 0.0722 * linear (colour.blue);
}

double contrastRatio (Rgb one, Rgb other)
{
    const auto a = relativeLuminance (one), b = relativeLuminance (other);
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

std::optional<Rgb> darkestOf (std::istream& pixels)
{
    std::optional<Rgb> darkest;
    Rgb colour;
    while (pixels >> colour.red)
    {
        if (! (pixels >> colour.green >> colour.blue))
            return std::nullopt;
        if (! darkest || relativeLuminance (colour) < relativeLuminance (*darkest))
            darkest = colour;
    }
    // A word such as "x" where a red value should be stops the loop before the end of input, so it
    // gives nullopt.
    return pixels.eof() ? darkest : std::nullopt;
}
} // namespace test
