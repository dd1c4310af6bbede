#include "editor/KeptPieces.h"

#include "editor/LruCache.h"
#include "editor/PanelImageCache.h"

#include <cmath>
#include <cstring>

namespace talvor
{
namespace
{
/** Bytes of kept pieces: a rack's knobs and jacks in a dozen finishes at a large zoom. */
constexpr size_t keptPieceBytes = (size_t) 24 * 1024 * 1024;

juce::uint32 bitsOf (float value) noexcept
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

struct PieceKey
{
    std::vector<juce::uint32> words; // the look, then size, scale and landing
    size_t hash = 0;

    bool operator== (const PieceKey& other) const noexcept { return hash == other.hash && words == other.words; }
};

struct PieceKeyHash
{
    size_t operator() (const PieceKey& key) const noexcept { return key.hash; }
};

struct KeptPieces
{
    LruCache<PieceKey, juce::Image, PieceKeyHash> pieces { keptPieceBytes };
    /** Where pieces are drawn, in the pixels of the kept image they land on: grown to the
        largest image met, cleared where one is drawn. */
    juce::Image scratch;
    bool kept = true;
};

KeptPieces& keptPieces()
{
    static KeptPieces instance;
    return instance;
}

/** Where a component's drawing lands while a panel is drawn into its kept image: the
    transform from the component's coordinates to the image's pixels, and the device
    pixels of its clip. Built the way the renderer builds them (the image's scale, then
    the origin of each component on the way down), so it lands where its drawing would.

    When nothing on the way down cuts the clip other than to each component's bounds
    (no opaque sibling over it, no layer, effect or image of its own), `reach` is the
    clip the drawing passes through, in the image's pixels, and `cache` the image's
    keeper: what the component draws can be laid straight into the image. */
struct Landing
{
    juce::AffineTransform transform;
    juce::Rectangle<int> clip;
    float scale = 0.0f;
    PanelImageCache* cache = nullptr;
    std::optional<juce::Rectangle<int>> reach;
};

/** Whether a sibling painted after the child, or a child of the component, cuts the
    clip the renderer gives it (it excludes opaque components painted over it). */
bool overlapsOpaque (const juce::Component& other, juce::Rectangle<int> area)
{
    return other.isOpaque() && other.isVisible() && ! other.isTransformed() && other.getBounds().intersects (area);
}

bool cutByOpaqueChildren (const juce::Component& component)
{
    for (const auto* child : component.getChildren())
        if (overlapsOpaque (*child, component.getLocalBounds()))
            return true;

    return false;
}

bool cutByOpaqueNeighbours (const juce::Component& child)
{
    if (cutByOpaqueChildren (child))
        return true;

    if (const auto* parent = child.getParentComponent())
    {
        const auto& siblings = parent->getChildren();
        const int index = siblings.indexOf (const_cast<juce::Component*> (&child));

        for (int i = index + 1; i < siblings.size(); ++i)
            if (overlapsOpaque (*siblings[i], child.getBounds()))
                return true;
    }

    return false;
}

std::optional<Landing> landingInKeptImage (const juce::Component& component)
{
    std::vector<const juce::Component*> path;
    bool plainWay = true;

    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (auto* cache = dynamic_cast<PanelImageCache*> (c->getCachedComponentImage()))
        {
            if (cache->areasBeingDrawn().empty() || ! (cache->scale() > 0.0f))
                return std::nullopt;

            Landing landing;
            landing.scale = cache->scale();
            auto parent = juce::AffineTransform::scale (landing.scale);
            auto own = parent;
            std::optional<juce::Rectangle<int>> reach;

            if (plainWay && c->getComponentEffect() == nullptr && cache->areasBeingDrawn().size() == 1
                && (! path.empty() || ! cutByOpaqueChildren (*c)))
                reach = cache->areasBeingDrawn().front();

            for (auto step = path.rbegin(); step != path.rend(); ++step)
            {
                parent = own;
                own = juce::AffineTransform::translation ((*step)->getPosition().toFloat()).followedBy (parent);

                if (reach)
                    reach = reach->getIntersection ((*step)->getBounds().transformedBy (parent));
            }

            landing.transform = own;
            landing.clip = path.empty() ? component.getLocalBounds().transformedBy (own)
                                        : component.getBounds().transformedBy (parent);

            if (reach)
            {
                landing.cache = cache;
                landing.reach = reach;
            }

            return landing;
        }

        // A component with a transform of its own lands somewhere this does not follow.
        if (c->isTransformed())
            return std::nullopt;

        // Below the kept image's owner, each component's clip is cut to its bounds alone
        // unless it draws through a layer, an effect or an image of its own, or paints
        // unclipped; the owner's own drawing is cut by its opaque children.
        if (c->getCachedComponentImage() != nullptr || c->getComponentEffect() != nullptr || c->getAlpha() < 1.0f
            || c->isPaintingUnclipped() || cutByOpaqueNeighbours (*c))
            plainWay = false;

        path.push_back (c);
    }

    return std::nullopt;
}
/** Draws at exactly the transform the component's drawing has in the kept image, into
    the scratch image, and copies `area` out. The renderer lays a shape's outline on the
    pixel grid from the coordinates as it computes them: drawn at another offset, a curve
    may bend at other points and its edge pixels take other values. */
juce::Image drawAtLanding (juce::Image& scratch, const Landing& landing, juce::Rectangle<int> area,
                           const std::function<void (juce::Graphics&)>& draw)
{
    if (scratch.getWidth() < area.getRight() || scratch.getHeight() < area.getBottom())
        scratch = juce::Image (juce::Image::ARGB, juce::jmax (scratch.getWidth(), area.getRight()),
                               juce::jmax (scratch.getHeight(), area.getBottom()), false);

    {
        juce::Image::BitmapData pixels (scratch, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < pixels.height; ++row)
            std::memset (pixels.getLinePointer (row), 0, (size_t) pixels.width * (size_t) pixels.pixelStride);
    }

    {
        juce::Graphics scratchGraphics (scratch);
        scratchGraphics.reduceClipRegion (area);
        scratchGraphics.addTransform (landing.transform);
        draw (scratchGraphics);
    }

    juce::Image copy (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData from (scratch, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

    for (int row = 0; row < to.height; ++row)
        std::memcpy (to.getLinePointer (row), from.getLinePointer (row), (size_t) to.width * (size_t) to.pixelStride);

    return copy;
}

/** The key of what lands at `area`: the look, the component's size and the landing. */
PieceKey keyFor (const PieceLook& look, const juce::Component& component, const Landing& landing,
                 juce::Rectangle<int> area)
{
    PieceKey key { look.getWords(), 0 };
    for (const auto word : { (juce::uint32) component.getWidth(), (juce::uint32) component.getHeight(),
                             bitsOf (landing.scale), bitsOf (landing.transform.getTranslationX()),
                             bitsOf (landing.transform.getTranslationY()), (juce::uint32) area.getX(),
                             (juce::uint32) area.getY(), (juce::uint32) area.getWidth(), (juce::uint32) area.getHeight() })
        key.words.push_back (word);

    size_t hash = key.words.size();
    for (const auto word : key.words)
        hash ^= (size_t) word + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    key.hash = hash;
    return key;
}

/** The transform that puts an image's pixels at `area` of the kept image, whole pixels on
    whole pixels: its scale times the landing's is 1 (as near as floats get), and its
    offset lands within rounding of whole pixels. */
juce::AffineTransform placementOf (const Landing& landing, juce::Rectangle<int> area)
{
    const float scale = landing.transform.mat00;
    float inverse = 1.0f / scale;

    for (const float candidate : { inverse, std::nextafter (inverse, 2.0f * inverse), std::nextafter (inverse, 0.0f) })
        if (candidate * scale == 1.0f)
        {
            inverse = candidate;
            break;
        }

    return { inverse, 0.0f, (float) (((double) area.getX() - (double) landing.transform.getTranslationX()) / scale),
             0.0f, inverse, (float) (((double) area.getY() - (double) landing.transform.getTranslationY()) / scale) };
}
/** Lays an image drawn with the placement straight into the kept image, where the
    renderer would copy it at whole pixels at full opacity through the landing's reach:
    the same pixels. False when the landing's clip is not known or the placement does
    not come to whole pixels; `hole` (component coordinates) is left out as the
    renderer leaves out a region excluded from the clip. */
bool layAtLanding (juce::Graphics& g, const Landing& landing, const juce::Image& image,
                   const juce::AffineTransform& placement, juce::Rectangle<int> hole = {})
{
    if (landing.cache == nullptr || ! landing.reach)
        return false;

    const auto at = wholePixelPlacement (placement.followedBy (landing.transform));
    if (! at)
        return false;

    // The drawing's clip as the renderer has it; a paint that cut it further draws itself.
    if (g.getClipBounds() != landing.reach->transformedBy (landing.transform.inverted()))
        return false;

    juce::Rectangle<int> holePixels;
    if (! hole.isEmpty())
    {
        // Excluded from a clip, a region leaves out the whole pixels within it.
        const auto r = hole.toFloat().transformedBy (landing.transform);
        const int x1 = (int) std::ceil (r.getX()), y1 = (int) std::ceil (r.getY());
        holePixels = { x1, y1, (int) std::floor (r.getRight()) - x1, (int) std::floor (r.getBottom()) - y1 };
    }

    return landing.cache->layOver (image, *at, *landing.reach, holePixels);
}
} // namespace

PieceLook& PieceLook::with (float amount)
{
    return with (bitsOf (amount));
}

PieceLook& PieceLook::with (const juce::String& text)
{
    with ((juce::uint32) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        with ((juce::uint32) p.getAndAdvance());
    return *this;
}

void drawKeptPiece (juce::Graphics& g, const juce::Component& component, const PieceLook& look,
                    const std::function<void (juce::Graphics&)>& draw)
{
    auto& kept = keptPieces();
    const auto landing = kept.kept ? landingInKeptImage (component) : std::nullopt;

    if (! landing || landing->clip.isEmpty())
    {
        draw (g);
        return;
    }

    // The same knob on two panels of a type lands on the same pixels of their images.
    const auto& clip = landing->clip;
    const auto key = keyFor (look, component, *landing, clip);
    const juce::Image* piece = kept.pieces.find (key);

    if (piece == nullptr)
        piece = &kept.pieces.insert (key, drawAtLanding (kept.scratch, *landing, clip, draw),
                                     (size_t) clip.getWidth() * (size_t) clip.getHeight() * 4u);

    const auto placement = placementOf (*landing, clip);

    if (layAtLanding (g, *landing, *piece, placement))
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (*piece, placement);
}

bool layKeptImage (juce::Graphics& g, const juce::Component& component, const juce::Image& image,
                   const juce::AffineTransform& placement, juce::Rectangle<int> hole)
{
    const auto landing = landingInKeptImage (component);
    return landing.has_value() && layAtLanding (g, *landing, image, placement, hole);
}

bool canKeepPieces (const juce::Component& component)
{
    return keptPieces().kept && landingInKeptImage (component).has_value();
}

void setPiecesKept (bool keptOrNot)
{
    keptPieces().kept = keptOrNot;
}

void forgetKeptPieces()
{
    keptPieces().pieces.clear();
}

size_t keptPieceCount()
{
    return keptPieces().pieces.size();
}
} // namespace talvor
