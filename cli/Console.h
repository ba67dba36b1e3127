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
    // `head` and `tail` on one line where it fits 80 columns, else `tail` on a
    // line of its own below, indented by `indent` spaces.
    void line (const juce::String& head, const juce::String& tail, int indent, bool error = false);
    static constexpr int lineWidth = 80;
    // `text` broken at spaces into lines within `lineWidth`, each after the
    // first indented by `indent` spaces (a word longer than a line is not cut).
    static juce::StringArray wrapped (const juce::String& text, int indent);

    // On a terminal the text replaces progress line `slot` (the caller fits it
    // to width()); the lines 0, 1, ... (one per unit updated) form a block
    // redrawn in place. Otherwise the text is a line of its own.
    void progress (const juce::String& text, int slot = 0);
    void endProgress();

    // With --json: standard output carries only records, one JSON object a
    // line; every line for people, the progress too (as plain lines), goes to
    // standard error.
    void peopleOnStandardError();
    void record (const juce::var& object);
    int recordsWritten() const noexcept { return records; }
    // Every line given as an error, joined by spaces (for the record that
    // says why a run failed).
    juce::String errorText() const { return errors; }

    bool isTerminal() const noexcept { return terminal; }
    // Characters a progress line may have without wrapping; 0 when unknown.
    int width() const;

private:
    std::ostream& data;   // standard output
    std::ostream& err;
    std::ostream* people; // standard output, or standard error with --json
    bool terminal;
    std::function<int()> columns;
    bool progressOpen = false;
    juce::StringArray block;   // the progress lines on screen
    int records = 0;
    juce::String errors;
};
