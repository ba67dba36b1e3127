/*
 * Draws a line of text in which characters the chosen font lacks come from other installed fonts,
 * all on one baseline. On Linux and BSD, text is split into runs by asking fontconfig whether the
 * font has each character and, if not, which family does; a process-wide cache behind one mutex
 * keeps the answers. Elsewhere the text stays a single run in the given font. Drawing lays the
 * runs end to end, then moves the whole line into place.
 */
#include "FallbackText.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
 #include <map>
 #include <mutex>
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The fontconfig answers, kept: a list is repainted often, and its names
// keep their characters.
struct FontconfigCache
{
    // Guards every map below. The methods don't take it themselves: callers hold it across the
    // call and any use of the result. It isn't recursive, so code holding it must not call
    // hasGlyph, fontOf or fallbackFamilyFor.
    std::mutex lock;
    // Each non-null charset is a reference owned here; null records a family fontconfig could not
    // vouch for.
    std::map<juce::String, FcCharSet*> charsets;          // by family
    std::map<juce::juce_wchar, juce::String> fallbacks;   // by character
    // JUCE opens fonts by family only from .ttf, .otf, .pfb and .pcf files:
    // a font collection (.ttc, as Debian's Noto CJK) is loaded from its file.
    std::map<juce::String, juce::File> collections;              // by family, the collection's file
    std::map<juce::String, juce::Typeface::Ptr> loaded;          // by family

    ~FontconfigCache()
    {
        for (auto& [family, charset] : charsets)
            if (charset != nullptr)
                FcCharSetDestroy (charset);
    }

    static FontconfigCache& get()
    {
        static FontconfigCache cache;
        return cache;
    }

    // The characters of the font fontconfig takes for `family` (JUCE opens
    // the same file by the same family name).
    FcCharSet* charsetOf (const juce::String& family)
    {
        if (const auto found = charsets.find (family); found != charsets.end())
            return found->second;
        FcCharSet* result = nullptr;
        if (auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> (family.toRawUTF8())))
        {
            // Fontconfig expects both substitutions, in this order, before a match.
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);
            FcResult matched = FcResultNoMatch;
            if (auto* font = FcFontMatch (nullptr, pattern, &matched))
            {
                FcChar8* matchedFamily = nullptr;
                FcCharSet* charset = nullptr;
                // Only when fontconfig found that very family: else its answer says nothing of it.
                if (FcPatternGetString (font, FC_FAMILY, 0, &matchedFamily) == FcResultMatch
                    && family.equalsIgnoreCase (juce::String::fromUTF8 (reinterpret_cast<const char*> (matchedFamily)))
                    && FcPatternGetCharSet (font, FC_CHARSET, 0, &charset) == FcResultMatch)
                    result = FcCharSetCopy (charset);
                // The charset read above belongs to this pattern; the copy holds its own reference
                // and so survives this call.
                FcPatternDestroy (font);
            }
            FcPatternDestroy (pattern);
        }
        // Null is kept too, so an unknown family is looked up only once.
        charsets[family] = result;
        return result;
    }

    // Takes the first font in fontconfig's order of preference that has the character, has
    // outlines and can be opened by JUCE. The result is empty when none qualifies.
    juce::String fallbackFor (juce::juce_wchar c)
    {
        if (const auto found = fallbacks.find (c); found != fallbacks.end())
            return found->second;
        juce::String family;
        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddBool (pattern, FC_OUTLINE, FcTrue);    // JUCE draws outlines, not bitmaps
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcPatternAddString (pattern, FC_LANG, reinterpret_cast<const FcChar8*> ("ja"));   // 日本語 in Japanese forms
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult matched = FcResultNoMatch;
        if (auto* fonts = FcFontSort (nullptr, pattern, FcFalse, nullptr, &matched))
        {
            // The sorted list is untrimmed and best first; the loop ends as soon as a family is
            // chosen.
            for (int i = 0; i < fonts->nfont && family.isEmpty(); ++i)
            {
                FcCharSet* charset = nullptr;
                FcBool outline = FcFalse;
                FcChar8* name = nullptr;
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetCharSet (fonts->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch
                    && FcCharSetHasChar (charset, (FcChar32) c)
                    && FcPatternGetBool (fonts->fonts[i], FC_OUTLINE, 0, &outline) == FcResultMatch && outline
                    && FcPatternGetString (fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch
                    && FcPatternGetString (fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch
                    && FcPatternGetInteger (fonts->fonts[i], FC_INDEX, 0, &index) == FcResultMatch)
                {
                    const juce::File path (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)));
                    // A .ttf is accepted by name whatever its index. A .ttc is accepted only at
                    // index 0, and its path is then recorded for fontOf; at index 2 it is passed
                    // over and the search goes on.
                    const bool juceOpensIt = path.hasFileExtension ("ttf;otf;pfb;pcf");
                    // JUCE loads a collection's first face only.
                    if (juceOpensIt || index == 0)
                        family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));
                    if (! juceOpensIt && index == 0)
                        collections[family] = path;
                }
            }
            FcFontSetDestroy (fonts);
        }
        // The pattern holds its own reference to the charset, so both are released here.
        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        // An empty answer is kept as well, which spares a full font sort at each repaint.
        fallbacks[c] = family;
        return family;
    }
};

// A font of `family` at `like`'s height and style.
juce::Font fontOf (const juce::String& family, const juce::Font& like)
{
    auto& cache = FontconfigCache::get();
    const std::lock_guard<std::mutex> guard (cache.lock);
    // Only fallbackFor fills this map, so a collection's family is recognised here once a fallback
    // lookup has chosen it, the order in which runs() calls the two.
    const auto collection = cache.collections.find (family);
    if (collection == cache.collections.end())
        return juce::Font (family, like.getHeight(), like.getStyleFlags());
    // A reference into the map: a successful load is kept for later calls, while a failed one
    // leaves null and is tried again next time.
    auto& typeface = cache.loaded[family];
    if (typeface == nullptr)
    {
        juce::MemoryBlock data;
        if (collection->second.loadFileAsData (data))
            typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
    if (typeface == nullptr)
        return like;
    return juce::Font (typeface).withHeight (like.getHeight());
}

bool hasGlyph (const juce::Font& font, juce::juce_wchar c)
{
    auto& cache = FontconfigCache::get();
    const std::lock_guard<std::mutex> guard (cache.lock);
    // The resolved typeface's name is preferred, since a font's own name may be a JUCE placeholder
    // for a default family, which fontconfig would not match.
    auto* charset = cache.charsetOf (font.getTypefacePtr() != nullptr ? font.getTypefacePtr()->getName() : font.getTypefaceName());
    return charset == nullptr || FcCharSetHasChar (charset, (FcChar32) c);   // unknown: as JUCE would draw it
}
} // namespace

juce::String FallbackText::fallbackFamilyFor (juce::juce_wchar c)
{
    auto& cache = FontconfigCache::get();
    const std::lock_guard<std::mutex> guard (cache.lock);
    return cache.fallbackFor (c);
}

// Neighbouring characters with equal fonts share a run. If the font lacks 日 and 本 and both fall
// back to one family, "A日本B" gives three runs: "A", "日本", "B". A character without a fallback
// keeps the main font, as does a space, even between two fallback characters. Empty text gives no
// runs.
std::vector<FallbackText::Run> FallbackText::runs (const juce::String& text, const juce::Font& font)
{
    std::vector<Run> result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        auto runFont = font;
        // Spaces and marks the font lacks too are drawn by the run they are in.
        if (c > ' ' && ! hasGlyph (font, c))
            if (const auto family = fallbackFamilyFor (c); family.isNotEmpty())
                runFont = fontOf (family, font);
        if (result.empty() || result.back().font != runFont)
            result.push_back ({ {}, runFont });
        result.back().text += juce::String::charToString (c);
    }
    return result;
}

// Stops at the first missing character. Empty text passes, and so does a font whose charset is
// unknown, because hasGlyph then answers true.
bool FallbackText::fontHasAll (const juce::String& text, const juce::Font& font)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c > ' ' && ! hasGlyph (font, c))
            return false;
    return true;
}
#else
juce::String FallbackText::fallbackFamilyFor (juce::juce_wchar) { return {}; }
std::vector<FallbackText::Run> FallbackText::runs (const juce::String& text, const juce::Font& font) { return { { text, font } }; }
bool FallbackText::fontHasAll (const juce::String&, const juce::Font&) { return true; }
#endif

void FallbackText::draw (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                         juce::Rectangle<int> area, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    float x = 0.0f;
    for (const auto& run : runs (text, font))
    {
        glyphs.addLineOfText (run.font, run.text, x, 0.0f);
        // The next run starts where this one's advance width ends.
        x += run.font.getStringWidthFloat (run.text);
    }
    // One baseline for all: the main font's, centred as JUCE centres a line.
    const float width = x;
    // With an area at x 10, 100 wide, and text 60 wide, left is 10, centred 30 and right-aligned
    // 50. Only the horizontal flags are read.
    float left = (float) area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left += ((float) area.getWidth() - width) / 2.0f;
    else if (justification.testFlags (juce::Justification::right))
        left += (float) area.getWidth() - width;
    // Puts the middle of the ascent-plus-descent span on the area's centre: with ascent 15,
    // descent 5 and centre 50, the baseline is 55 and the text spans 40 to 60.
    const float baseline = (float) area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f;
    // The glyphs were laid out from the origin, so this offset is their final position; -1 means
    // all of them. Centred text 140 wide in that 100-wide area would start at -10, and is held at
    // 10.
    glyphs.moveRangeOfGlyphs (0, -1, juce::jmax ((float) area.getX(), left), baseline);   // too long: cut at the right
    // Restores the caller's clip region on return.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    glyphs.draw (g);
}
