/*
 * Draws text through a cache of laid-out glyph arrangements, so a text drawn again in the same
 * font, box and layout is laid out only once. Both public functions skip empty text and text
 * outside the clip. They then build a RunKey from the current font and their arguments. keptRun
 * returns the stored arrangement, or lays it out the way the framework would and stores it, and
 * the caller draws it at once. The cache is a single function-local LRU shared by every caller.
 */
#include "editor/KeptText.h"

#include "editor/LruCache.h"

#include <cstring>

namespace talvor
{
namespace
{
/** Runs kept: more than a rack's texts, a few hundred bytes each. */
constexpr size_t keptRuns = 6000;

enum class Layout
{
    line,  // drawText: one line, cut or shortened with an ellipsis
    fitted // drawFittedText
};

// Folds value into seed with the shifts and added constant of the common hash-combine pattern, so
// the order in which values are mixed changes the result.
size_t mix (size_t seed, size_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// Hashes a float by its bit pattern; memcpy reads the bits without breaking aliasing rules.
size_t bitsOf (float value) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** Everything the framework's layout of a text reads. */
struct RunKey
{
    RunKey (const juce::Font& f, const juce::String& t, juce::Rectangle<float> a, juce::Justification j, Layout l,
            int lineCount, float minimumScale)
        : font (f), text (t), area (a), justification (j.getFlags()), layout (l), lines (lineCount),
          minimumHorizontalScale (minimumScale)
    {
        // The text, typeface name and style, font sizes, area and minimum scale are all mixed in,
        // matching the fields operator== compares.
        size_t h = (size_t) text.hashCode64();
        h = mix (h, (size_t) font.getTypefaceName().hashCode64());
        h = mix (h, (size_t) font.getTypefaceStyle().hashCode64());
        for (const float value : { font.getHeight(), font.getHorizontalScale(), font.getExtraKerningFactor(), area.getX(),
                                   area.getY(), area.getWidth(), area.getHeight(), minimumHorizontalScale })
            h = mix (h, bitsOf (value));
        hash = mix (h, (size_t) justification * 31u + (size_t) lines * 7u + (size_t) layout * 3u + (font.isUnderlined() ? 1u : 0u));
    }

    bool operator== (const RunKey& other) const noexcept
    {
        // The stored hash rejects most unequal keys cheaply; the scalar fields are compared before
        // the text and the font.
        return hash == other.hash && layout == other.layout && lines == other.lines
            && justification == other.justification && minimumHorizontalScale == other.minimumHorizontalScale
            && area == other.area && text == other.text && font == other.font;
    }

    juce::Font font;
    juce::String text;
    juce::Rectangle<float> area;
    int justification;
    Layout layout;
    int lines; // the line limit of a fitted text; 1 with ellipses, 0 without for a line
    float minimumHorizontalScale;
    size_t hash = 0;
};

struct RunKeyHash
{
    size_t operator() (const RunKey& key) const noexcept { return key.hash; }
};

// Built on the first call with keptRuns as its size argument, then shared by every call in the
// process.
LruCache<RunKey, juce::GlyphArrangement, RunKeyHash>& keptRunsCache()
{
    static LruCache<RunKey, juce::GlyphArrangement, RunKeyHash> cache (keptRuns);
    return cache;
}

/** The kept run, laid out as the framework lays it out on first use. */
const juce::GlyphArrangement& keptRun (const RunKey& key)
{
    auto& cache = keptRunsCache();

    // A hit returns a reference into the cache; callers draw it at once, before any other insert
    // could evict it.
    if (const auto* run = cache.find (key))
        return *run;

    juce::GlyphArrangement run;

    if (key.layout == Layout::line)
    {
        // Laid out at the origin within the area's width (ellipsis when lines is nonzero), then
        // moved into the area by justifyGlyphs.
        run.addCurtailedLineOfText (key.font, key.text, 0.0f, 0.0f, key.area.getWidth(), key.lines != 0);
        run.justifyGlyphs (0, run.getNumGlyphs(), key.area.getX(), key.area.getY(), key.area.getWidth(),
                           key.area.getHeight(), juce::Justification (key.justification));
    }
    else
    {
        // Fitted text is placed inside the area directly; lines is its line limit.
        run.addFittedText (key.font, key.text, key.area.getX(), key.area.getY(), key.area.getWidth(),
                           key.area.getHeight(), juce::Justification (key.justification), key.lines,
                           key.minimumHorizontalScale);
    }

    // Stored with cost 1 and returned from the cache, so the next lookup of an equal key finds
    // this arrangement.
    return cache.insert (key, std::move (run), 1);
}
} // namespace

void drawKeptText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, bool useEllipsesIfTooBig)
{
    // Nothing visible to draw, so no lookup, no layout and no cache entry.
    if (text.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // 1 asks for an ellipsis and 0 for a plain cut; the minimum scale is not read for a line, so
    // it is fixed at 0.
    keptRun ({ g.getCurrentFont(), text, area, justification, Layout::line, useEllipsesIfTooBig ? 1 : 0, 0.0f }).draw (g);
}

void drawKeptFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, int maximumNumberOfLines, float minimumHorizontalScale)
{
    // An empty area cannot show fitted text either.
    if (text.isEmpty() || area.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area))
        return;

    // The int area is converted to float so that both layouts share one key type.
    keptRun ({ g.getCurrentFont(), text, area.toFloat(), justification, Layout::fitted, maximumNumberOfLines,
               minimumHorizontalScale })
        .draw (g);
}
} // namespace talvor
