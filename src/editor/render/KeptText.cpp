#include "editor/render/KeptText.h"

#include "editor/render/JuceInternals.h"
#include "editor/render/LruCache.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <memory>
#include <mutex>

namespace talvor
{
namespace
{
/** Runs kept: more than a rack's texts, a few hundred bytes each. */
constexpr size_t keptRuns = 6000;

/** Glyph shapes kept: the characters of a few fonts at a few zooms. */
constexpr size_t keptGlyphShapes = 4000;

enum class Layout
{
    line,  // drawText: one line, cut or shortened with an ellipsis
    fitted // drawFittedText
};

size_t mix (size_t seed, size_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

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

/** A glyph's shape in a font, as the software renderer keeps it in its own glyph cache:
    an edge table at the origin, and whether the typeface puts it at whole pixels across. */
struct GlyphShape
{
    std::unique_ptr<juce::EdgeTable> table;
    bool snapsAcross = false;
};

struct GlyphShapeKey
{
    juce::Font font;
    int glyph;
    size_t hash;

    GlyphShapeKey (const juce::Font& f, int g) : font (f), glyph (g)
    {
        size_t h = (size_t) font.getTypefaceName().hashCode64();
        h = mix (h, (size_t) font.getTypefaceStyle().hashCode64());
        for (const float value : { font.getHeight(), font.getHorizontalScale(), font.getExtraKerningFactor() })
            h = mix (h, bitsOf (value));
        hash = mix (h, (size_t) glyph);
    }

    bool operator== (const GlyphShapeKey& other) const noexcept
    {
        return hash == other.hash && glyph == other.glyph && font == other.font;
    }
};

struct GlyphShapeKeyHash
{
    size_t operator() (const GlyphShapeKey& key) const noexcept { return key.hash; }
};

using Shape = std::shared_ptr<const GlyphShape>;

/** What a run's drawing asks of a context: the glyphs, each in its font at its place.
    Anything else it asks (an underline) marks it as more than glyphs. */
class GlyphRecorder final : public juce::LowLevelGraphicsContext
{
public:
    explicit GlyphRecorder (const juce::Font& startFont) : font (startFont) {}

    std::vector<DrawnGlyph> glyphs;
    bool onlyGlyphs = true;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override { onlyGlyphs = false; }
    void addTransform (const juce::AffineTransform&) override { onlyGlyphs = false; }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return mark(); }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return mark(); }
    void excludeClipRectangle (const juce::Rectangle<int>&) override { mark(); }
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override { mark(); }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override { mark(); }
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { -100000, -100000, 200000, 200000 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { savedFonts.push_back (font); }
    void restoreState() override
    {
        if (! savedFonts.empty())
        {
            font = savedFonts.back();
            savedFonts.pop_back();
        }
    }
    void beginTransparencyLayer (float) override { mark(); }
    void endTransparencyLayer() override { mark(); }
    void setFill (const juce::FillType&) override { mark(); }
    void setOpacity (float) override { mark(); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override { mark(); }
    void fillRect (const juce::Rectangle<float>&) override { mark(); }
    void fillRectList (const juce::RectangleList<float>&) override { mark(); }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { mark(); }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { mark(); }
    void drawLine (const juce::Line<float>&) override { mark(); }
    void setFont (const juce::Font& newFont) override { font = newFont; }
    const juce::Font& getFont() override { return font; }

    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        if (! t.isOnlyTranslation())
            mark();

        glyphs.push_back ({ font, number, { t.getTranslationX(), t.getTranslationY() } });
    }

private:
    bool mark()
    {
        onlyGlyphs = false;
        return true;
    }

    juce::Font font;
    std::vector<juce::Font> savedFonts;
};

/** A run laid out, and the shapes of its glyphs for each transform it was drawn through
    (its fonts scaled to the device as the renderer scales them). */
struct KeptRun
{
    juce::GlyphArrangement glyphs;
    std::vector<DrawnGlyph> drawn; // what drawing the glyphs draws
    bool plain = true; // nothing but glyphs at places

    struct Shapes
    {
        bool onlyTranslated;
        float across, down; // the transform's scales, when not only translated
        std::vector<Shape> ofGlyphs;
    };
    std::vector<std::shared_ptr<const Shapes>> shapes; // the most recent last; under the lock
};

using Run = std::shared_ptr<KeptRun>;

struct KeptRuns
{
    LruCache<RunKey, Run, RunKeyHash> runs { keptRuns };
    LruCache<GlyphShapeKey, Shape, GlyphShapeKeyHash> glyphShapes { keptGlyphShapes };
    /** Panels may be drawn on several threads at once. Laying out also loads the glyphs a
        typeface has not met yet, which its typeface does unguarded. */
    std::mutex lock;
};

KeptRuns& keptRunsCache()
{
    static KeptRuns cache;
    return cache;
}

/** The kept run, laid out as the framework lays it out on first use. */
Run keptRun (const RunKey& key)
{
    auto& cache = keptRunsCache();
    const std::lock_guard<std::mutex> locked (cache.lock);

    if (const auto* run = cache.runs.find (key))
        return *run;

    auto run = std::make_shared<KeptRun>();
    auto& glyphs = run->glyphs;

    if (key.layout == Layout::line)
    {
        glyphs.addCurtailedLineOfText (key.font, key.text, 0.0f, 0.0f, key.area.getWidth(), key.lines != 0);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), key.area.getX(), key.area.getY(), key.area.getWidth(),
                              key.area.getHeight(), juce::Justification (key.justification));
    }
    else
    {
        glyphs.addFittedText (key.font, key.text, key.area.getX(), key.area.getY(), key.area.getWidth(),
                              key.area.getHeight(), juce::Justification (key.justification), key.lines,
                              key.minimumHorizontalScale);
    }

    // Drawn in the font the text is drawn in, as it will be.
    GlyphRecorder recorder (key.font);
    glyphs.draw (juce::Graphics (recorder));
    run->drawn = std::move (recorder.glyphs);
    run->plain = recorder.onlyGlyphs;

    return cache.runs.insert (key, std::move (run), 1);
}

/** The font a glyph drawn in `font` through the transform is rasterised in, as the
    renderer scales it to the device. */
juce::Font deviceFont (const juce::Font& font, const KeptRun::Shapes& through)
{
    if (through.onlyTranslated)
        return font;

    juce::Font scaled (font);
    scaled.setHeight (font.getHeight() * through.down);

    if (const auto across = through.across / through.down; std::abs (across - 1.0f) > 0.01f)
        scaled.setHorizontalScale (across);

    return scaled;
}

/** How a transform scales the glyphs drawn through it, as the renderer reads it. */
KeptRun::Shapes scalingOf (const juceInternals::Transform& transform)
{
    const bool only = transform.isOnlyTranslated;
    return { only, only ? 1.0f : transform.complexTransform.mat00, only ? 1.0f : transform.complexTransform.mat11, {} };
}

/** The shape of a glyph, made as the renderer makes the ones it keeps. Under the lock. */
Shape glyphShape (KeptRuns& cache, const juce::Font& font, int glyph)
{
    const GlyphShapeKey key (font, glyph);

    if (const auto* shape = cache.glyphShapes.find (key))
        return *shape;

    auto shape = std::make_shared<GlyphShape>();
    const auto typeface = font.getTypefacePtr();
    shape->snapsAcross = typeface->isHinted();
    const auto height = font.getHeight();
    shape->table.reset (typeface->getEdgeTableForGlyph (
        glyph, juce::AffineTransform::scale (height * font.getHorizontalScale(), height), height));

    return cache.glyphShapes.insert (key, std::move (shape), 1);
}

/** The shapes of a run's glyphs drawn through the transform, made once. */
std::shared_ptr<const KeptRun::Shapes> shapesThrough (const Run& run,
                                                      const juceInternals::Transform& transform)
{
    auto& cache = keptRunsCache();
    const std::lock_guard<std::mutex> locked (cache.lock);
    const auto scaling = scalingOf (transform);

    for (const auto& shapes : run->shapes)
        if (shapes->onlyTranslated == scaling.onlyTranslated && shapes->across == scaling.across
            && shapes->down == scaling.down)
            return shapes;

    auto shapes = std::make_shared<KeptRun::Shapes> (scaling);
    for (const auto& glyph : run->drawn)
        shapes->ofGlyphs.push_back (glyphShape (cache, deviceFont (glyph.font, *shapes), glyph.number));

    // A few zooms at most.
    if (run->shapes.size() >= 4)
        run->shapes.erase (run->shapes.begin());
    run->shapes.push_back (shapes);
    return shapes;
}

/** Fills a glyph's shape where the renderer fills the one in its glyph cache for a glyph
    drawn at `at` (before the context's transform). */
void fillGlyphShape (juceInternals::SoftwareState& state, const GlyphShape& shape,
                     juce::Point<float> at)
{
    if (shape.table == nullptr)
        return;

    at = state.transform.isOnlyTranslated ? at + state.transform.offset.toFloat() : state.transform.transformed (at);

    if (shape.snapsAcross)
        at.x = std::floor (at.x + 0.5f);

    state.fillEdgeTable (*shape.table, at.x, juce::roundToInt (at.y));
}

/** Draws a kept run as the renderer draws its glyphs (through its own glyph cache): the
    same tables filled at the same places, without a lock shared by every glyph drawn. */
void drawRun (juce::Graphics& g, const Run& run)
{
    auto* state = juceInternals::softwareStateOf (g);

    if (state == nullptr || ! run->plain || state->transform.isRotated)
    {
        run->glyphs.draw (g);
        return;
    }

    if (state->clip == nullptr)
        return;

    const auto shapes = shapesThrough (run, state->transform);

    for (size_t i = 0; i < run->drawn.size(); ++i)
        fillGlyphShape (*state, *shapes->ofGlyphs[i], run->drawn[i].at);
}
} // namespace

std::vector<DrawnGlyph> glyphsDrawnBy (const juce::GlyphArrangement& glyphs)
{
    GlyphRecorder recorder (juce::Font {});
    glyphs.draw (juce::Graphics (recorder));
    return std::move (recorder.glyphs);
}

void drawKeptGlyph (juce::Graphics& g, const DrawnGlyph& glyph, juce::Point<float> offset)
{
    // Moved as PositionedGlyph::draw moves it: its own place, then the offset.
    const auto moved = juce::AffineTransform::translation (glyph.at).followedBy (juce::AffineTransform::translation (offset));
    auto* state = juceInternals::softwareStateOf (g);

    // Turned, the renderer draws a glyph from its outline, through no shared cache.
    if (state == nullptr || state->transform.isRotated)
    {
        g.getInternalContext().setFont (glyph.font);
        g.getInternalContext().drawGlyph (glyph.number, moved);
        return;
    }

    if (state->clip == nullptr)
        return;

    Shape shape;
    {
        auto& cache = keptRunsCache();
        const std::lock_guard<std::mutex> locked (cache.lock);
        shape = glyphShape (cache, deviceFont (glyph.font, scalingOf (state->transform)), glyph.number);
    }

    fillGlyphShape (*state, *shape, { moved.getTranslationX(), moved.getTranslationY() });
}

void drawKeptText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, bool useEllipsesIfTooBig)
{
    if (text.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    drawRun (g, keptRun ({ g.getCurrentFont(), text, area, justification, Layout::line, useEllipsesIfTooBig ? 1 : 0, 0.0f }));
}

void drawKeptFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, int maximumNumberOfLines, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area))
        return;

    drawRun (g, keptRun ({ g.getCurrentFont(), text, area.toFloat(), justification, Layout::fitted,
                           maximumNumberOfLines, minimumHorizontalScale }));
}
} // namespace talvor
