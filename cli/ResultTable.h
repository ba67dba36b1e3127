#pragma once

#include "UnitUpdate.h"

#include <vector>

// The table that ends a run of several units: a row per unit with its number,
// result and time, and below it the unit's ports. It keeps within 80 columns
// wherever the names allow: a long result wraps within its column, and the
// two ports take a line each when one line cannot hold both.
class ResultTable
{
public:
    ResultTable() = delete;

    static constexpr int columns = 80;

    static juce::StringArray lines (const std::vector<UnitUpdate>& units);

    // "m:ss"
    static juce::String minutes (double ms);

    // Text broken at spaces into lines of at most `width` characters (a word
    // longer than that stands alone on its line).
    static juce::StringArray wrapped (const juce::String& text, int width);
};
