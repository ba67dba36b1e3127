#include "Console.h"

#include "JsonRecords.h"
#include "../text/ShownText.h"

#include <ostream>

Console::Console (std::ostream& o, std::ostream& e, bool t, std::function<int()> c)
    : data (o), err (e), people (&o), terminal (t), columns (std::move (c))
{
}

void Console::peopleOnStandardError()
{
    endProgress();
    people = &err;
    terminal = false;
}

void Console::record (const juce::var& object)
{
    data << JsonRecords::toLine (object).toStdString() << std::endl;
    ++records;
}

void Console::line (const juce::String& given, bool error)
{
    if (error)
        errors << (errors.isEmpty() ? "" : " ") << given;
    const auto text = ShownText::lines (given);
    // Several progress lines (units updated at once) stay together below the
    // other lines: the block is taken away, the line printed, the block drawn
    // again. A single progress line just ends, as its update does.
    if (terminal && progressOpen && block.size() > 1)
    {
        *people << "\x1b[" << (block.size() - 1) << "A\r\x1b[J" << std::flush;
        (error ? err : *people) << text << std::endl;
        const auto lines = block;
        block.clear();
        progressOpen = false;
        for (int i = 0; i < lines.size(); ++i)
            progress (lines[i], i);
        return;
    }
    endProgress();
    (error ? err : *people) << text << std::endl;
}

juce::StringArray Console::wrapped (const juce::String& text, int indent)
{
    juce::StringArray lines;
    juce::String current;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (word.isEmpty())
            continue;
        if (current.isNotEmpty() && current.length() + 1 + word.length() > lineWidth)
        {
            lines.add (current);
            current = juce::String::repeatedString (" ", indent);
        }
        current << (current.isEmpty() || current.trim().isEmpty() ? "" : " ") << word;
    }
    lines.add (current);
    return lines;
}

void Console::line (const juce::String& head, const juce::String& tail, int indent, bool error)
{
    if (head.length() + 1 + tail.length() <= lineWidth)
        return line (head + " " + tail, error);
    line (head, error);
    line (juce::String::repeatedString (" ", indent) + tail, error);
}

void Console::progress (const juce::String& given, int slot)
{
    const auto text = ShownText::visible (given);
    if (! terminal)
    {
        *people << text << std::endl;
        return;
    }

    const int linesOnScreen = progressOpen ? block.size() : 0;
    while (block.size() <= slot)
        block.add ({});
    block.set (slot, text);

    // Back to the block's first line, then every line anew; "\x1b[K" blanks
    // what is left of a longer earlier line without passing the width (a line
    // that wrapped could not be redrawn in place).
    if (linesOnScreen > 1)
        *people << "\x1b[" << (linesOnScreen - 1) << "A";
    for (int i = 0; i < block.size(); ++i)
        *people << (i > 0 ? "\n" : "") << "\r" << block[i] << "\x1b[K";
    *people << std::flush;
    progressOpen = true;
}

void Console::endProgress()
{
    if (progressOpen)
        *people << std::endl;
    progressOpen = false;
    block.clear();
}

int Console::width() const
{
    // The last column stays free: writing into it makes some terminals wrap.
    const int total = columns ? columns() : 0;
    return total > 1 ? total - 1 : 0;
}
