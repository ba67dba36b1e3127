/*
 * Makes texts comparable regardless of case: each is converted to UTF-16, mapped by the system on
 * Windows or by ICU elsewhere, and rebuilt as a string, and both comparisons fold their two
 * arguments before matching exactly.
 */
#include "CaseFolding.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <unicode/uchar.h>
 #include <unicode/ustring.h>
 #include <unicode/utypes.h>
#endif

juce::String CaseFolding::fold (const juce::String& text)
{
    // LCMapStringEx rejects a zero length, so empty text must not reach it.
    if (text.isEmpty())
        return {};
    const auto utf16 = text.toUTF16();
    // Counts UTF-16 units without the terminator, so an emoji counts as two.
    const auto length = (int) juce::CharPointer_UTF16::getBytesRequiredFor (text.getCharPointer()) / 2;
   #if JUCE_WINDOWS
    const auto* source = reinterpret_cast<LPCWSTR> (utf16.getAddress());
    // With no buffer the call only returns the units needed; the invariant locale keeps results
    // independent of the user's settings.
    const int needed = LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, length, nullptr, 0, nullptr, nullptr, 0);
    juce::HeapBlock<WCHAR> folded ((size_t) needed + 1, true);
    LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, length, folded, needed, nullptr, nullptr, 0);
    const auto* start = reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (folded.get());
    return juce::String (juce::CharPointer_UTF16 (start), juce::CharPointer_UTF16 (start + needed));
   #else
    const auto* source = reinterpret_cast<const UChar*> (utf16.getAddress());
    // Full folding can lengthen a text ("ß" to "ss", "ŉ" to "ʼn"): at most
    // three units for one.
    const int room = length * 3 + 1;
    juce::HeapBlock<UChar> folded ((size_t) room, true);
    // ICU does nothing when handed a status that already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = u_strFoldCase (folded, room, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE (status))
        return text.toLowerCase();   // cannot happen with the room given; the simple mapping then
    const auto* start = reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (folded.get());
    return juce::String (juce::CharPointer_UTF16 (start), juce::CharPointer_UTF16 (start + written));
   #endif
}

bool CaseFolding::contains (const juce::String& text, const juce::String& part)
{
    return fold (text).contains (fold (part));
}

bool CaseFolding::equal (const juce::String& a, const juce::String& b)
{
    // With ICU, "Straße" (6 units, room 19) and "STRASSE" both become the 7 units "strasse".
    return fold (a) == fold (b);
}
