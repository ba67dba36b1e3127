#include "Console.h"

#include <ostream>

Console::Console (std::ostream& o, std::ostream& e, bool t, std::function<int()> c)
    : out (o), err (e), terminal (t), columns (std::move (c))
{
}

void Console::line (const juce::String& text, bool error)
{
    endProgress();
    (error ? err : out) << text << std::endl;
}

void Console::progress (const juce::String& text)
{
    if (! terminal)
    {
        out << text << std::endl;
        return;
    }

    // Blanks over what is left of a longer earlier line, but never past the
    // width: a line that wraps could not be redrawn in place.
    const int limit = width();
    int padded = juce::jmax (text.length(), lastLength);
    if (limit > 0)
        padded = juce::jmin (padded, juce::jmax (limit, text.length()));
    out << "\r" << text.paddedRight (' ', padded) << std::flush;
    lastLength = text.length();
    progressOpen = true;
}

void Console::endProgress()
{
    if (progressOpen)
        out << std::endl;
    progressOpen = false;
    lastLength = 0;
}

int Console::width() const
{
    // The last column stays free: writing into it makes some terminals wrap.
    const int total = columns ? columns() : 0;
    return total > 1 ? total - 1 : 0;
}
