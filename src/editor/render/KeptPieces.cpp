#include "editor/render/KeptPieces.h"

#include "editor/render/AnimatedColours.h"
#include "editor/render/LruCache.h"
#include "editor/render/PanelImageCache.h"
#include "editor/render/PixelRounding.h"

#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

/** A piece while the finish's colours drift: drawn once with every animated colour black
    and once more for each colour it reads with that one white, so that it can be laid in
    any of their colours without being drawn again. The painters mix a colour into their
    pixels linearly (fills, gradients between its lighter and darker forms, blends at a
    fixed coverage), so each channel of a pixel is the black drawing's plus a weight times
    that channel of each colour. A piece that does not follow the rule within rounding
    (found when it is made) is kept per colour as any other. */
struct TintedPiece
{
    juce::Image base;
    std::array<juce::Image, 5> weights; // null for a colour the piece does not read
    juce::Rectangle<int> weighted;      // where any weight is not zero; elsewhere laid is base
    bool followsRule = false;
    juce::Image laid; // base and weights mixed for the colours in laidFor
    std::array<juce::uint32, 5> laidFor {};
};

struct KeptPieces
{
    LruCache<PieceKey, juce::Image, PieceKeyHash> pieces { keptPieceBytes };
    LruCache<PieceKey, TintedPiece, PieceKeyHash> tinted { keptPieceBytes };
    /** Guards both caches and the mixing of a tinted piece: panels may be drawn on several
        threads at once, in the same colours of now. */
    std::mutex lock;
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
    (no opaque sibling over it, no layer, effect or image of its own), the clip the
    drawing passes through is the areas being drawn cut by those bounds, `reach` its
    bounds in the image's pixels, and `cache` the image's keeper: what the component
    draws can be laid straight into the image. */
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
            const bool reaches = plainWay && c->getComponentEffect() == nullptr
                              && (! path.empty() || ! cutByOpaqueChildren (*c));
            juce::Rectangle<int> reach;
            for (const auto& area : cache->areasBeingDrawn())
                reach = reach.getUnion (area);

            for (auto step = path.rbegin(); step != path.rend(); ++step)
            {
                parent = own;
                own = juce::AffineTransform::translation ((*step)->getPosition().toFloat()).followedBy (parent);
                reach = reach.getIntersection ((*step)->getBounds().transformedBy (parent));
            }

            landing.transform = own;
            landing.clip = path.empty() ? component.getLocalBounds().transformedBy (own)
                                        : component.getBounds().transformedBy (parent);

            // The clip is the areas being drawn, each cut by the bounds on the way down.
            if (reaches)
            {
                juce::Rectangle<int> reached;
                for (const auto& area : cache->areasBeingDrawn())
                    reached = reached.getUnion (area.getIntersection (reach));

                landing.cache = cache;
                landing.reach = reached;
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

/** The key of what lands at `area`: the look, the component's size and the landing. */
PieceKey keyFor (std::vector<juce::uint32> lookWords, const juce::Component& component, const Landing& landing,
                 juce::Rectangle<int> area)
{
    PieceKey key { std::move (lookWords), 0 };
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

namespace
{
constexpr size_t animatedColourCount = 5;
/** How far a piece mixed from its weights may lie from the piece drawn in those colours. */
constexpr int tintRounding = 3;

juce::Image blankLike (const juce::Image& image)
{
    return juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
}

/** Mixes a tinted piece's weights for the colours into `area` of `into` (of the base's size):
    each channel the base's plus, for each colour read, its weight times the colour's
    channel over 255 (rounded), held to the pixel's alpha. */
void mixTint (const TintedPiece& piece, const std::array<juce::Colour, animatedColourCount>& colours, juce::Image& into,
              juce::Rectangle<int> area)
{
    // Each colour read as its weight image and its level in each byte of a pixel (none in
    // the alpha's, which a weight leaves alone).
    std::vector<std::unique_ptr<juce::Image::BitmapData>> weights;
    std::vector<std::array<juce::uint16, 4>> levels;

    for (size_t i = 0; i < animatedColourCount; ++i)
    {
        if (! piece.weights[i].isValid())
            continue;

        weights.push_back (std::make_unique<juce::Image::BitmapData> (piece.weights[i], juce::Image::BitmapData::readOnly));
        auto& level = levels.emplace_back();
        level[juce::PixelARGB::indexA] = 0;
        level[juce::PixelARGB::indexR] = colours[i].getRed();
        level[juce::PixelARGB::indexG] = colours[i].getGreen();
        level[juce::PixelARGB::indexB] = colours[i].getBlue();
    }

    const juce::Image::BitmapData base (piece.base, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (into, juce::Image::BitmapData::writeOnly);

    std::vector<const juce::uint8*> weightRows (weights.size());
    area = area.getIntersection (piece.base.getBounds());

#if defined(__SSE2__)
    // Two pixels to a register, a channel to each 16-bit lane.
    __m128i levelLanes[animatedColourCount];
    for (size_t i = 0; i < levels.size(); ++i)
        levelLanes[i] = (_mm_setr_epi16 ((short) levels[i][0], (short) levels[i][1], (short) levels[i][2], (short) levels[i][3],
                                         (short) levels[i][0], (short) levels[i][1], (short) levels[i][2], (short) levels[i][3]));
    const __m128i zero = _mm_setzero_si128();
    constexpr int alphaLane = juce::PixelARGB::indexA;
    constexpr int alphaEverywhere = _MM_SHUFFLE (alphaLane, alphaLane, alphaLane, alphaLane);
#endif

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* from = base.getLinePointer (y);
        auto* out = to.getLinePointer (y);

        for (size_t i = 0; i < weights.size(); ++i)
            weightRows[i] = weights[i]->getLinePointer (y);

        int x = area.getX() * 4;
        const int end = area.getRight() * 4;

#if defined(__SSE2__)
        for (; x + 16 <= end; x += 16)
        {
            const __m128i pixels = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + x));
            __m128i low = _mm_unpacklo_epi8 (pixels, zero);
            __m128i high = _mm_unpackhi_epi8 (pixels, zero);

            for (size_t i = 0; i < weightRows.size(); ++i)
            {
                const __m128i weight = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (weightRows[i] + x));
                low = _mm_add_epi16 (low, roundedOver255 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (weight, zero), levelLanes[i])));
                high = _mm_add_epi16 (high, roundedOver255 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (weight, zero), levelLanes[i])));
            }

            // Premultiplied: no channel above the alpha.
            const auto alphaOf = [] (__m128i lanes)
            { return _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (lanes, alphaEverywhere), alphaEverywhere); };
            low = _mm_min_epi16 (low, alphaOf (low));
            high = _mm_min_epi16 (high, alphaOf (high));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (low, high));
        }
#endif

        for (; x < end; x += 4)
        {
            const int alpha = from[x + juce::PixelARGB::indexA];

            for (int c = 0; c < 4; ++c)
            {
                int level = from[x + c];

                for (size_t i = 0; i < weightRows.size(); ++i)
                    level += (weightRows[i][x + c] * levels[i][(size_t) c] + 127) / 255;

                // Premultiplied: no channel above the alpha.
                out[x + c] = (juce::uint8) std::min (level, alpha);
            }
        }
    }
}

/** The weight of a colour: what drawing it white adds to the black drawing, per channel;
    null when it adds nothing (the piece does not read it). False when a channel fell
    or the coverage moved, which no linear mix gives. */
bool weightOf (const juce::Image& white, const juce::Image& black, juce::Image& weight, juce::Rectangle<int>& weighted)
{
    const juce::Image::BitmapData w (white, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (black, juce::Image::BitmapData::readOnly);
    juce::Image result = blankLike (black);
    const juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);
    bool reads = false;

    for (int y = 0; y < b.height; ++y)
    {
        const auto* light = reinterpret_cast<const juce::PixelARGB*> (w.getLinePointer (y));
        const auto* dark = reinterpret_cast<const juce::PixelARGB*> (b.getLinePointer (y));
        auto* out = reinterpret_cast<juce::PixelARGB*> (to.getLinePointer (y));

        for (int x = 0; x < b.width; ++x)
        {
            const int red = light[x].getRed() - dark[x].getRed();
            const int green = light[x].getGreen() - dark[x].getGreen();
            const int blue = light[x].getBlue() - dark[x].getBlue();

            if (light[x].getAlpha() != dark[x].getAlpha() || red < 0 || green < 0 || blue < 0)
                return false;

            if (red != 0 || green != 0 || blue != 0)
            {
                reads = true;
                weighted = weighted.getUnion ({ x, y, 1, 1 });
            }
            out[x].setARGB (0, (juce::uint8) red, (juce::uint8) green, (juce::uint8) blue);
        }
    }

    weight = reads ? result : juce::Image();
    return true;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;

    for (int y = 0; y < da.height; ++y)
    {
        const auto* pa = da.getLinePointer (y);
        const auto* pb = db.getLinePointer (y);

        for (int i = 0; i < da.width * da.pixelStride; ++i)
            largest = juce::jmax (largest, std::abs ((int) pa[i] - (int) pb[i]));
    }

    return largest;
}

/** Draws a piece apart into its tinted form (see TintedPiece). */
TintedPiece drawTinted (const Landing& landing, juce::Rectangle<int> area,
                        const std::array<bool, animatedColourCount>& reads,
                        const std::function<void (juce::Graphics&)>& draw)
{
    const auto now = auroraColours();
    std::array<juce::Colour, animatedColourCount> colours;
    colours.fill (juce::Colours::black);

    TintedPiece piece;
    {
        const ScopedAnimatedColours black (colours);
        piece.base = drawnWithin (area, landing.transform, draw);
    }

    for (size_t i = 0; i < animatedColourCount; ++i)
    {
        if (! reads[i])
            continue;

        colours[i] = juce::Colours::white;
        const ScopedAnimatedColours white (colours);
        colours[i] = juce::Colours::black;

        if (! weightOf (drawnWithin (area, landing.transform, draw), piece.base, piece.weights[i], piece.weighted))
            return piece;
    }

    // Checked against the piece drawn in the colours of now.
    piece.laid = blankLike (piece.base);
    mixTint (piece, now, piece.laid, piece.base.getBounds());
    piece.followsRule = largestDifference (piece.laid, drawnWithin (area, landing.transform, draw)) <= tintRounding;

    for (size_t i = 0; i < animatedColourCount; ++i)
        piece.laidFor[i] = now[i].getARGB();

    return piece;
}

/** While the finish's colours drift: the piece mixed in the colours of now, from a tinted
    piece kept for every colour; no image when the piece does not follow the linear rule. The
    look names each animated colour by its place among them rather than its value. */
juce::Image tintedPiece (const Landing& landing, const PieceLook& look, const juce::Component& component,
                         const std::function<void (juce::Graphics&)>& draw)
{
    auto& kept = keptPieces();
    const auto now = auroraColours();
    auto words = look.getWords();
    std::array<bool, animatedColourCount> reads {};

    for (auto& word : words)
        for (size_t i = 0; i < animatedColourCount; ++i)
            if (word == now[i].getARGB())
            {
                word = 0x74696e00u + (juce::uint32) i; // "tin" and the colour's place
                reads[i] = true;
                break;
            }

    if (std::none_of (reads.begin(), reads.end(), [] (bool r) { return r; }))
        return {};

    words.push_back (0x74696e74); // "tint"
    const auto key = keyFor (std::move (words), component, landing, landing.clip);
    std::unique_lock<std::mutex> locked (kept.lock);
    auto* piece = kept.tinted.find (key);

    // Two threads may both draw a piece neither found: the same pixels, kept once.
    if (piece == nullptr)
    {
        locked.unlock();
        auto made = drawTinted (landing, landing.clip, reads, draw);
        size_t bytes = (size_t) landing.clip.getWidth() * (size_t) landing.clip.getHeight() * 4u;
        bytes *= 2u + (size_t) std::count (reads.begin(), reads.end(), true);
        locked.lock();

        piece = kept.tinted.find (key);
        if (piece == nullptr)
            piece = &kept.tinted.insert (key, std::move (made), bytes);
    }

    if (! piece->followsRule)
        return {};

    // Mixed again only when a colour it reads moved.
    bool moved = false;
    for (size_t i = 0; i < animatedColourCount; ++i)
        moved = moved || (piece->weights[i].isValid() && piece->laidFor[i] != now[i].getARGB());

    if (moved)
    {
        mixTint (*piece, now, piece->laid, piece->weighted);
        for (size_t i = 0; i < animatedColourCount; ++i)
            piece->laidFor[i] = now[i].getARGB();
    }

    // Its pixels are mixed again only for other colours, which no thread draws in meanwhile.
    return piece->laid;
}
} // namespace

namespace
{
/** Lays a piece drawn at the landing where its drawing would land. */
void layPiece (juce::Graphics& g, const Landing& landing, const juce::Image& piece)
{
    const auto placement = placementOf (landing, landing.clip);

    if (layAtLanding (g, landing, piece, placement))
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (piece, placement);
}
} // namespace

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

    // Drawn with the animated colours set apart, to find which pixels read them: laid as
    // a piece in the colours of now is laid, so that what a colour adds is what it adds
    // there (a piece laid over a panel rounds its translucent pixels apart from a drawing
    // straight onto it), but not kept.
    if (ScopedAnimatedColours::active())
    {
        layPiece (g, *landing, drawnWithin (landing->clip, landing->transform, draw));
        return;
    }

    if (finishColoursAnimate())
    {
        if (const auto piece = tintedPiece (*landing, look, component, draw); piece.isValid())
        {
            layPiece (g, *landing, piece);
            return;
        }
    }

    // The same knob on two panels of a type lands on the same pixels of their images.
    const auto& clip = landing->clip;
    const auto key = keyFor (look.getWords(), component, *landing, clip);
    juce::Image piece;

    {
        const std::lock_guard<std::mutex> locked (kept.lock);
        if (const auto* found = kept.pieces.find (key))
            piece = *found;
    }

    // Two threads may both draw a piece neither found: the same pixels, kept once.
    if (! piece.isValid())
    {
        piece = drawnWithin (clip, landing->transform, draw);
        const std::lock_guard<std::mutex> locked (kept.lock);
        kept.pieces.insert (key, piece, (size_t) clip.getWidth() * (size_t) clip.getHeight() * 4u);
    }

    layPiece (g, *landing, piece);
}

bool layKeptImage (juce::Graphics& g, const juce::Component& component, const juce::Image& image,
                   const juce::AffineTransform& placement, juce::Rectangle<int> hole)
{
    const auto landing = landingInKeptImage (component);
    return landing.has_value() && layAtLanding (g, *landing, image, placement, hole);
}

std::optional<KeptImageLanding> keptImageLanding (const juce::Component& component)
{
    const auto landing = landingInKeptImage (component);

    // The keeper's own drawing is cut by its opaque children; a child's by its bounds.
    if (! landing.has_value() || landing->cache == nullptr || component.getCachedComponentImage() == landing->cache)
        return std::nullopt;

    return KeptImageLanding { landing->cache, landing->transform, landing->clip };
}

namespace
{
/** An image reaching from the origin to the far corner of an area, whose only pixels are
    those of another image the area's size, standing at the area: what is drawn within the
    area lands in them. Nothing may be drawn outside the area, which has no pixels. */
class PixelsAtArea final : public juce::ImagePixelData
{
public:
    PixelsAtArea (juce::Image areaPixels, juce::Point<int> areaOrigin)
        : ImagePixelData (areaPixels.getFormat(), areaOrigin.x + areaPixels.getWidth(), areaOrigin.y + areaPixels.getHeight()),
          pixels (std::move (areaPixels)), origin (areaOrigin)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    Ptr clone() override { return new PixelsAtArea (pixels.createCopy(), origin); }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const juce::Image::BitmapData own (pixels, mode);

        // Where (x, y) would lie, counted from the area's pixels: before them for a point
        // above or left of the area, which nothing reads or writes.
        const auto offset = (std::ptrdiff_t) (y - origin.y) * own.lineStride + (std::ptrdiff_t) (x - origin.x) * own.pixelStride;
        bitmap.data = reinterpret_cast<juce::uint8*> (reinterpret_cast<std::intptr_t> (own.data) + offset);
        bitmap.size = (size_t) ((std::ptrdiff_t) own.size - offset);
        bitmap.pixelFormat = own.pixelFormat;
        bitmap.lineStride = own.lineStride;
        bitmap.pixelStride = own.pixelStride;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

private:
    juce::Image pixels;
    juce::Point<int> origin;
};
} // namespace

juce::Image drawnWithin (juce::Rectangle<int> area, const juce::AffineTransform& transform,
                         const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image pixels (juce::Image::ARGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);

    if (area.isEmpty() || area.getX() < 0 || area.getY() < 0)
        return pixels;

    juce::Graphics g (juce::Image (new PixelsAtArea (pixels, area.getPosition())));
    g.reduceClipRegion (area);
    g.addTransform (transform);
    draw (g);
    return pixels;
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
    const std::lock_guard<std::mutex> locked (keptPieces().lock);
    keptPieces().pieces.clear();
    keptPieces().tinted.clear();
}

size_t keptPieceCount()
{
    const std::lock_guard<std::mutex> locked (keptPieces().lock);
    return keptPieces().pieces.size() + keptPieces().tinted.size();
}
} // namespace talvor
