#pragma once

#include <juce_core/juce_core.h>

// Letter case ignored the Unicode way, for names a person types to pick one:
// "émulateur" finds "K4x Émulateur", "STRASSE" finds "Straße". JUCE compares
// case only through the C library's towupper, which knows ASCII alone in the
// "C" locale a program starts in, so the folding is ICU's full case folding
// (the Unicode CaseFolding table, its F and C mappings). On Windows, where ICU
// is not part of the build, the system's own lower-casing stands in.
class CaseFolding
{
public:
    // `text` folded: two texts that differ only in case fold to one text.
    static juce::String fold (const juce::String& text);

    // Whether `text` contains `part`, case ignored; an empty part is in every text.
    static bool contains (const juce::String& text, const juce::String& part);
    static bool equal (const juce::String& a, const juce::String& b);
};
