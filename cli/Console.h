#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <iosfwd>

// The command line's output: lines to standard output or error, and on a
// terminal one progress line redrawn in place, ended before any other line.
class Console
{
public:
    // `columns` tells the terminal's width (0 when unknown); asked at every
    // redraw, so a resized terminal is followed.
    Console (std::ostream& out, std::ostream& err, bool terminal, std::function<int()> columns = {});

    void line (const juce::String& text, bool error = false);

    // On a terminal the text replaces progress line `slot` (the caller fits it
    // to width()); the lines 0, 1, ... (one per unit updated) form a block
    // redrawn in place. Otherwise the text is a line of its own.
    void progress (const juce::String& text, int slot = 0);
    void endProgress();

    bool isTerminal() const noexcept { return terminal; }
    // Characters a progress line may have without wrapping; 0 when unknown.
    int width() const;

private:
    std::ostream& out;
    std::ostream& err;
    bool terminal;
    std::function<int()> columns;
    bool progressOpen = false;
    juce::StringArray block;   // the progress lines on screen
};
