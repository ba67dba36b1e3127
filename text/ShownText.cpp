/*
 * Makes text fit to show one character at a time: visible() and lines() share one replacing pass
 * and differ only in whether '\n' survives, while name() shortens what visible() returns.
 */
#include "ShownText.h"

bool ShownText::isControl (juce::juce_wchar c) noexcept
{
    return c < 0x20                       // C0
        || (c >= 0x7f && c <= 0x9f)       // DEL and C1
        || c == 0x061c                    // Arabic letter mark
        || c == 0x200e || c == 0x200f     // left-to-right and right-to-left marks
        || (c >= 0x202a && c <= 0x202e)   // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069)   // isolates
        || c == 0x2028 || c == 0x2029;    // line and paragraph separators
}

namespace
{
juce::String replaced (const juce::String& text, bool keepLineBreaks)
{
    // isControl() is true for '\n' too, hence this exception; CR and tab are replaced in both
    // modes.
    const auto replace = [keepLineBreaks] (juce::juce_wchar c)
                         { return ShownText::isControl (c) && ! (keepLineBreaks && c == '\n'); };
    bool any = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && ! any;)
        any = replace (p.getAndAdvance());
    if (! any)
        return text;   // the usual case: progress lines are redrawn often

    juce::String shown;
    // Only a first size: U+FFFD takes three bytes in UTF-8 where ESC took one, so the string may
    // still grow.
    shown.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown << juce::String::charToString (replace (c) ? ShownText::replacement : c);
    }
    return shown;
}
} // namespace

juce::String ShownText::visible (const juce::String& text)
{
    return replaced (text, false);
}

juce::String ShownText::lines (const juce::String& text)
{
    return replaced (text, true);
}

juce::String ShownText::name (const juce::String& name, int maximum)
{
    auto shown = visible (name);
    if (shown.length() <= maximum)
        return shown;
    // The ellipsis counts towards the limit: with a maximum of 64, a 65-character name keeps 63
    // and ends up 64 long.
    return shown.substring (0, juce::jmax (0, maximum - 1)) + juce::String::charToString (0x2026);
}
