/*
 * Builds the closing table as lines of text and returns them to the caller. lines() takes the
 * units in order, wraps the result text, puts number and time on the first line only and sets the
 * ports below. The result column gets what the number and time columns leave, and the heading's
 * "Unit  " is written out at numberWidth's six characters, so these have to change together.
 */
#include "ResultTable.h"

#include "../text/ShownText.h"

#include <cmath>

namespace
{
constexpr int numberWidth = 6, timeWidth = 5;
// 80 - 1 - 6 - 2 - 5 = 66, which makes a full row 79 characters long.
constexpr int resultWidth = ResultTable::columns - 1 - numberWidth - 2 - timeWidth;   // the last column stays free
const juce::String indent (juce::String::repeatedString (" ", numberWidth));

juce::String quoted (const juce::String& name)
{
    return "\"" + ShownText::name (name) + "\"";
}
} // namespace

juce::String ResultTable::minutes (double ms)
{
    // Rounding comes before the split into minutes and seconds, so 59,600 ms gives 1:00 and not
    // 0:60.
    const int seconds = (int) std::lround (ms / 1000.0);
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

juce::StringArray ResultTable::wrapped (const juce::String& text, int width)
{
    juce::StringArray lines;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
    {
        // The 1 is the joining space: at width 66, a line of 60 characters still takes a word of 5
        // but not one of 6.
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            lines.add (line);
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << word;
    }
    // Empty text still gives one (empty) line, which becomes the first line of the unit's row.
    if (line.isNotEmpty() || lines.isEmpty())
        lines.add (line);
    return lines;
}

juce::StringArray ResultTable::lines (const std::vector<UnitUpdate>& units)
{
    juce::StringArray table;
    table.add ("Unit  " + juce::String ("Result").paddedRight (' ', resultWidth) + "  " + juce::String ("Time").paddedLeft (' ', timeWidth));
    for (size_t i = 0; i < units.size(); ++i)
    {
        const auto& unit = units[i];
        const auto result = wrapped (unit.result, resultWidth);
        table.add (juce::String ((int) i + 1).paddedRight (' ', numberWidth) + result[0].paddedRight (' ', resultWidth) + "  "
                   + minutes (unit.endMs - unit.startMs).paddedLeft (' ', timeWidth));
        for (int line = 1; line < result.size(); ++line)
            table.add (indent + result[line]);

        const auto input = "input " + quoted (unit.input.name), output = "output " + quoted (unit.output.name);
        // The 2 is the ", " between the ports; staying below 80 keeps the last column free here
        // too.
        if (numberWidth + input.length() + 2 + output.length() < columns)
        {
            table.add (indent + input + ", " + output);
        }
        else
        {
            table.add (indent + input + ",");
            table.add (indent + output);
        }
    }
    return table;
}
