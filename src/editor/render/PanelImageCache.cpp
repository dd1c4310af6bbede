#include "editor/render/PanelImageCache.h"

#include "editor/render/AnimatedColours.h"
#include "editor/render/ParallelDrawing.h"
#include "editor/repaint/RepaintBudgets.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

namespace talvor
{
namespace
{
using namespace repaintBudget;


// Message thread.
int lightRepaints = 0;
juce::Component* repaintedLight = nullptr;

// Panels drawn whole on helper threads lay none, but a test may read it from any thread.
std::atomic<size_t> lightsLaid { 0 };

/** Whether nothing else of `owner` is drawn over any of the component's pixels (its
    bounds through `transform`, its coordinates to the image's pixels): no component painted
    after it, or after one of its parents on the way up, meets them. */
bool drawnLastWhereItLies (const juce::Component& component, const juce::Component& owner,
                           juce::AffineTransform transform, juce::Rectangle<int> pixels)
{
    for (const auto* c = &component; c != &owner; c = c->getParentComponent())
    {
        const auto* parent = c->getParentComponent();

        if (parent == nullptr || c->isTransformed())
            return false;

        // From the parent's coordinates: the pixels of siblings that share one with it count.
        transform = juce::AffineTransform::translation (-c->getPosition().toFloat()).followedBy (transform);
        const auto& siblings = parent->getChildren();

        for (int i = siblings.indexOf (const_cast<juce::Component*> (c)) + 1; i < siblings.size(); ++i)
            if (siblings[i]->isVisible() && siblings[i]->getBounds().transformedBy (transform).intersects (pixels))
                return false;
    }

    return true;
}
} // namespace

ScopedLightRepaint::ScopedLightRepaint (juce::Component* light) noexcept : previous (repaintedLight)
{
    ++lightRepaints;
    repaintedLight = light;
}

ScopedLightRepaint::~ScopedLightRepaint()
{
    --lightRepaints;
    repaintedLight = previous;
}

bool ScopedLightRepaint::active() noexcept { return lightRepaints > 0; }
juce::Component* ScopedLightRepaint::light() noexcept { return repaintedLight; }

//==============================================================================
PanelImageCache::PanelImageCache (juce::Component& component, Drawing drawing) noexcept
    : drawStaleAreasAtOnce (drawing == Drawing::atOnceOverItsOwnPixels),
      componentReplacesAreasBeingDrawn (drawing == Drawing::atOnceOverItsOwnPixels),
      owner (component)
{
}

void PanelImageCache::paint (juce::Graphics& g)
{
    const auto* kept = upToDateImage (g.getInternalContext().getPhysicalPixelScaleFactor());

    if (kept == nullptr)
        return;

    // Scaled back by exactly the scale it was rendered at, the image meets the screen one
    // pixel to one; low resampling puts it at the nearest whole pixel instead of filtering.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (*kept, juce::AffineTransform::scale (1.0f / imageScale), false);
}

const juce::Image* PanelImageCache::upToDateImage (float scale)
{
    if (beforeDrawing != nullptr)
        beforeDrawing();

    if (! takeStaleness (scale))
        return nullptr;

    if (hasStaleAreas())
        drawStaleAreas (scale);

    return &image;
}

bool PanelImageCache::takeStaleness (float scale)
{
    const auto bounds = owner.getLocalBounds();

    if (bounds.isEmpty() || ! (scale > 0.0f))
        return false;

    if (! image.isValid() || image.getBounds() != imageBoundsAt (scale) || imageScale != scale)
    {
        const auto size = imageBoundsAt (scale);
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        imageScale = scale;
        wholeImageStale = true;
    }

    if (isWhollyStale && isWhollyStale())
        wholeImageStale = true;

    if (parentBackgroundStamp != nullptr)
    {
        const auto stamp = parentBackgroundStamp();

        if (stamp != backgroundDrawn || owner.getPosition() != positionDrawn)
        {
            backgroundDrawn = stamp;
            positionDrawn = owner.getPosition();
            wholeImageStale = true;
        }
    }

    return true;
}

bool PanelImageCache::hasStaleAreas() const
{
    return wholeImageStale || anyLightStale || ! staleArea.empty() || ! stalePixels.empty() || ! staleAnimatedPixels.empty()
        || anyColourToMixNext();
}

bool PanelImageCache::anyColourToMixNext() const noexcept
{
    return std::find (mixColoursNext.begin(), mixColoursNext.end(), true) != mixColoursNext.end();
}

bool PanelImageCache::readyToDrawElsewhere (float scale)
{
    auto* drawn = dynamic_cast<DrawnOnHelperThreads*> (&owner);

    // Drawn whole; while the colours drift, its animated parts are found as it is drawn (each
    // thread sets the colours apart for itself), but mixing those of an earlier drawing is
    // left to the message thread.
    if (drawn == nullptr || drawStaleAreasAtOnce || ! takeStaleness (scale) || ! wholeImageStale
        || sortMixedPartsNext || anyColourToMixNext())
        return false;

    // The parent's background is taken here; its paint is not drawn elsewhere.
    if (parentBackgroundStamp != nullptr)
    {
        auto background = parentKeptBackground != nullptr ? parentKeptBackground (imageScale) : juce::Image();

        if (! parentBackgroundPlacement (background))
            return false;

        backgroundForElsewhere = std::move (background);
    }

    drawn->prepareToDrawElsewhere (imageScale);
    return true;
}

/** The bounds of the image of the component at this pixel scale. */
juce::Rectangle<int> PanelImageCache::imageBoundsAt (float scale) const
{
    const auto bounds = owner.getLocalBounds();
    return { std::max (1, (int) std::ceil ((float) bounds.getWidth() * scale)),
             std::max (1, (int) std::ceil ((float) bounds.getHeight() * scale)) };
}

std::optional<PanelImageCache::StalePixels> PanelImageCache::stalePixelsToDrawNext (float scale) const
{
    if (! drawStaleAreasAtOnce || ! image.isValid() || imageScale != scale || owner.getLocalBounds().isEmpty() || wholeImageStale
        || anyLightStale || ! staleAnimatedPixels.empty() || parentBackgroundStamp != nullptr || sortMixedPartsNext
        || anyColourToMixNext() || image.getBounds() != imageBoundsAt (scale))
        return std::nullopt;

    const auto pixels = stalePixelsToDraw (scale);
    return StalePixels { image, { pixels.begin(), pixels.end() } };
}

/** The pixels of the stale areas and pixels marked since the last drawing. */
juce::RectangleList<int> PanelImageCache::stalePixelsToDraw (float scale) const
{
    juce::RectangleList<int> pixels;

    if (drawStaleAreasAtOnce)
    {
        // Many areas (moving traces along every cable) whose pixels overlap their
        // neighbours' by a row or a column at most: joined at once, not one by one.
        std::vector<juce::Rectangle<int>> scaled;
        scaled.reserve (staleArea.size());

        for (const auto& area : staleArea)
            scaled.push_back (stalePixelsOf (area, scale));

        // Pixels marked in one call are disjoint already.
        if (scaled.empty() && stalePixelCalls == 1)
        {
            for (const auto& area : stalePixels)
                pixels.addWithoutMerging (area);
        }
        else
        {
            scaled.insert (scaled.end(), stalePixels.begin(), stalePixels.end());

            for (const auto& area : unionOfAreas (std::move (scaled)))
                pixels.addWithoutMerging (area);
        }
    }
    else
    {
        for (const auto& area : staleArea)
            pixels.add (stalePixelsOf (area, scale));

        for (const auto& area : stalePixels)
            pixels.add (area);
    }

    return pixels;
}

/** Takes the stale lights: those laid over what they keep go to lightsToLay, the others
    (and those something else is drawn over) are drawn with the pixels. */
void PanelImageCache::takeStaleLights (juce::RectangleList<int>& pixels, bool followColours)
{
    const auto imageBounds = image.getBounds();

    // A light is laid over what it keeps under it, unless something else is drawn where
    // it lies: it is drawn with that then.
    if (std::exchange (anyLightStale, false))
    {
        for (size_t i = 0; i < lightsUnder.size(); ++i)
        {
            auto& under = lightsUnder[i];

            if (! std::exchange (under.stale, false))
                continue;

            if (under.kept && under.light != nullptr && ! followColours)
                lightsToLay.push_back (i);
            else
                pixels.add (under.pixels.getIntersection (imageBounds));
        }

        for (bool fellBack = true; fellBack;)
        {
            fellBack = false;

            for (auto i = lightsToLay.begin(); i != lightsToLay.end();)
            {
                const auto& area = lightsUnder[*i].pixels;

                if (! pixels.intersectsRectangle (area))
                {
                    ++i;
                    continue;
                }

                pixels.add (area.getIntersection (imageBounds));
                i = lightsToLay.erase (i);
                fellBack = true;
            }
        }
    }
}

/** Whatever changed in the pixels drawn may read the animated colours now. A light reads
    none and covers the same pixels lit or dark: where only lights changed, the pixels that
    read each colour are those that read it before, and only the mixed parts they meet
    (which no longer mix there) are drawn from now on. */
void PanelImageCache::growAnimatedAreas (const juce::RectangleList<int>& pixels, float scale)
{
    const bool lightsDrawn = std::find (staleAreaOfLight.begin(), staleAreaOfLight.end(), true) != staleAreaOfLight.end();
    juce::RectangleList<int> otherPixels;
    std::vector<juce::Rectangle<int>> lightPixels;

    for (size_t i = 0; lightsDrawn && i < staleArea.size(); ++i)
    {
        if (staleAreaOfLight[i])
            lightPixels.push_back (stalePixelsOf (staleArea[i], scale));
        else
            otherPixels.add (stalePixelsOf (staleArea[i], scale));
    }

    for (size_t i = 0; lightsDrawn && i < stalePixels.size(); ++i)
        otherPixels.add (stalePixels[i]);

    const auto& changed = lightsDrawn ? otherPixels : pixels;
    std::array<std::vector<juce::Rectangle<int>>, 5> grown;

    for (auto& more : grown)
        more.assign (changed.begin(), changed.end());

    // Mixed parts are cut to what lies outside the areas drawn; most meet none.
    const auto meetsPixels = [&pixels] (const MixedPart& part) { return pixels.intersectsRectangle (part.area); };

    for (size_t colour = 0; colour < mixedParts.size(); ++colour)
    {
        auto& parts = mixedParts[colour];
        const auto firstMet = std::find_if (parts.begin(), parts.end(), meetsPixels);

        if (firstMet == parts.end())
            continue;

        std::vector<MixedPart> left (parts.begin(), firstMet);

        for (auto part = firstMet; part != parts.end(); ++part)
        {
            if (! meetsPixels (*part))
            {
                left.push_back (*part);
                continue;
            }

            juce::RectangleList<int> outside (part->area);
            outside.subtract (pixels);

            for (const auto& light : lightPixels)
                if (light.intersects (part->area))
                    grown[colour].push_back (light.getIntersection (part->area));

            for (const auto& area : outside)
                left.push_back ({ area, part->readers, part->kept, part->keptArea });
        }

        parts = std::move (left);
    }

    for (size_t colour = 0; colour < animatedAreas.size(); ++colour)
        keepAnimatedArea (animatedAreas[colour], std::move (grown[colour]));

    // What a light cuts from a mixed part lies inside the part's cover already.
    for (auto& cover : partCovers)
        if (! cover.empty())
            keepAnimatedArea (cover, { changed.begin(), changed.end() });
}

juce::Rectangle<int> PanelImageCache::stalePixelsOf (const juce::Rectangle<int>& area, float scale) const
{
    return (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
}

void PanelImageCache::drawStaleAreas (float scale)
{
    const auto imageBounds = image.getBounds();
    juce::RectangleList<int> pixels;
    const bool followColours = followsAnimatedColours && finishColoursAnimate();
    lightsToLay.clear();

    if (wholeImageStale)
    {
        for (auto& under : lightsUnder)
            under.stale = false;

        anyLightStale = false;

        pixels.add (imageBounds);
        animatedAreaKnown = false;
        staleAnimatedPixels.clear();
        forgetMixedParts();

        if (followColours && findAnimatedAreaNext && ! drawStaleAreasAtOnce)
            findAnimatedArea();

        findAnimatedAreaNext = false;
    }
    else
    {
        pixels = stalePixelsToDraw (scale);
        takeStaleLights (pixels, followColours);

        if (animatedAreaKnown && followColours && ! pixels.isEmpty())
            growAnimatedAreas (pixels, scale);
    }

    // The mixed parts of the colours that moved first: what is drawn then goes over them.
    for (size_t colour = 0; colour < mixColoursNext.size(); ++colour)
        if (std::exchange (mixColoursNext[colour], false))
            mixAnimatedParts (mixedParts[colour]);

    // The parts that read the animated colours, less what is drawn anyway.
    juce::RectangleList<int> animatedPixels;
    for (const auto& area : staleAnimatedPixels)
        animatedPixels.add (area.getIntersection (imageBounds));
    animatedPixels.subtract (pixels);

    wholeImageStale = false;
    staleArea.clear();
    staleAreaOfLight.clear();
    stalePixels.clear();
    stalePixelCalls = 0;
    staleAnimatedPixels.clear();

    if (drawStaleAreasAtOnce)
    {
        pixels.add (animatedPixels);

        if (! pixels.isEmpty())
            drawInto (pixels);

        layLights();
        return;
    }

    // Each area apart, in a clip of one rectangle: a clip of many would cut every shape the
    // component draws by each of them.
    for (const auto& area : fewRectanglesCovering ({ pixels.begin(), pixels.end() }, maxPanelPasses, panelPassSlackPixels))
        drawInto (juce::RectangleList<int> (area));

    // Just drawn whole in the colours of now: which parts mix as they draw.
    if (std::exchange (sortMixedPartsNext, false))
    {
        sortMixedParts();
        mixBase = {};
        mixWeights = {};
    }

    // The animated parts are many small ones, spread over the whole panel: one pass in a
    // clip of all of them costs less than a pass for each, and joined into a few they
    // would grow over most of the face.
    if (! animatedPixels.isEmpty())
        drawInto (animatedPixels);

    layLights();
}

void PanelImageCache::layLights()
{
    if (lightsToLay.empty())
        return;

    juce::Graphics g (image);

    for (const auto i : lightsToLay)
    {
        auto& under = lightsUnder[i];

        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            const auto rowBytes = (size_t) under.pixels.getWidth() * (size_t) pixels.pixelStride;

            for (int y = 0; y < under.pixels.getHeight(); ++y)
                std::memcpy (pixels.getPixelPointer (under.pixels.getX(), under.pixels.getY() + y),
                             under.rows.data() + (size_t) y * rowBytes, rowBytes);
        }

        // Clipped to its bounds, through its transform: as its panel's drawing draws it.
        const juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (under.pixels))
        {
            g.addTransform (under.transform);

            if (auto* lays = dynamic_cast<LaysItsLook*> (under.light.getComponent()))
                lays->layLook (g, image, under.pixels, under.transform);
            else
                under.light->paint (g);
        }
    }

    lightsLaid += lightsToLay.size();
    lightsToLay.clear();
}

void PanelImageCache::keepUnderLight (juce::Component& light, juce::Rectangle<int> pixels,
                                      const juce::AffineTransform& transform)
{
    if (drawing.empty() || light.getNumChildComponents() > 0 || ! image.getBounds().contains (pixels) || pixels.isEmpty()
        || ! drawnLastWhereItLies (light, owner, transform, pixels))
        return;

    // All of its pixels are drawn in this pass (the areas are disjoint).
    int64_t drawn = 0;
    for (const auto& area : drawing)
        drawn += (int64_t) area.getIntersection (pixels).getWidth() * area.getIntersection (pixels).getHeight();

    if (drawn != (int64_t) pixels.getWidth() * pixels.getHeight())
        return;

    auto under = std::find_if (lightsUnder.begin(), lightsUnder.end(), [&light] (const LightUnder& l) { return l.light == &light; });

    if (under == lightsUnder.end())
    {
        lightsUnder.push_back ({});
        under = std::prev (lightsUnder.end());
        under->light = &light;
    }

    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) pixels.getWidth() * (size_t) from.pixelStride;
    under->rows.resize (rowBytes * (size_t) pixels.getHeight());

    for (int y = 0; y < pixels.getHeight(); ++y)
        std::memcpy (under->rows.data() + (size_t) y * rowBytes, from.getPixelPointer (pixels.getX(), pixels.getY() + y),
                     rowBytes);

    under->pixels = pixels;
    under->transform = transform;
    under->kept = true;
}

bool PanelImageCache::markLightStale (const juce::Component& light)
{
    if (! image.isValid() || (followsAnimatedColours && finishColoursAnimate()))
        return false;

    for (auto& under : lightsUnder)
        if (under.light == &light)
        {
            if (! under.kept)
                return false;

            under.stale = true;
            anyLightStale = true;
            return true;
        }

    return false;
}

void PanelImageCache::forgetLights() noexcept
{
    for (auto& under : lightsUnder)
        under.kept = under.stale = false;

    anyLightStale = false;
}

void PanelImageCache::drawInto (const juce::RectangleList<int>& clip)
{
    juce::Graphics imageGraphics (image);
    auto& context = imageGraphics.getInternalContext();

    if (! context.clipToRectangleList (clip))
        return;

    drawing.assign (clip.begin(), clip.end());

    // What lies under a light and is drawn again now is kept again only if the light draws
    // itself over all of it in this pass.
    for (auto& under : lightsUnder)
        if (under.kept && clip.intersectsRectangle (under.pixels))
            under.kept = false;

    if (! owner.isOpaque() && ! componentReplacesAreasBeingDrawn)
        clearAreasBeingDrawn();

    areaContexts.clear();
    areaContexts.resize (drawing.size());
    context.addTransform (juce::AffineTransform::scale (imageScale));

    if (auto* parent = owner.getParentComponent();
        parent != nullptr && parentBackgroundStamp != nullptr
        && ! layParentBackground (context.getPhysicalPixelScaleFactor()))
    {
        juce::Graphics::ScopedSaveState saved (imageGraphics);
        imageGraphics.setOrigin (-owner.getPosition());
        parent->paint (imageGraphics);
    }

    owner.paintEntireComponent (imageGraphics, true);
    areaContexts.clear();
    drawing.clear();
}

void PanelImageCache::clearAreasBeingDrawn()
{
    // Transparent black is all zeros, row by row.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (const auto& area : drawing)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memset (pixels.getPixelPointer (area.getX(), y), 0, (size_t) (area.getWidth() * pixels.pixelStride));
}

bool PanelImageCache::layIntoAreasBeingDrawn (const juce::Image& layer)
{
    if (drawing.empty() || owner.isOpaque() || layer.getFormat() != image.getFormat()
        || layer.getBounds() != image.getBounds())
        return false;

    // Blending premultiplied pixels over transparent black gives those same pixels.
    const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);

    for (const auto& area : drawing)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (area.getX(), y), from.getPixelPointer (area.getX(), y),
                         (size_t) (area.getWidth() * to.pixelStride));

    return true;
}

namespace
{
/** Blends a row of source pixels over a row of the image, pixel by pixel as the renderer
    does, copying opaque pixels and passing over clear ones (which is what its blend
    gives for them). */
template <typename Target, typename Source>
void blendRow (Target* target, const Source* source, int width) noexcept
{
    if constexpr (std::is_same_v<Target, juce::PixelRGB> && std::is_same_v<Source, juce::PixelRGB>)
    {
        std::memcpy (target, source, (size_t) width * sizeof (juce::PixelRGB));
    }
    else
    {
        for (int x = 0; x < width; ++x)
        {
            const auto alpha = source[x].getAlpha();

            if (alpha == 0xff)
                target[x].set (source[x]);
            else if (alpha != 0)
                target[x].blend (source[x]);
        }
    }
}

template <typename Target, typename Source>
void blendArea (const juce::Image::BitmapData& to, const juce::Image::BitmapData& from, juce::Rectangle<int> area,
                juce::Point<int> at) noexcept
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        blendRow (reinterpret_cast<Target*> (to.getPixelPointer (area.getX(), y)),
                  reinterpret_cast<const Source*> (from.getPixelPointer (area.getX() - at.x, y - at.y)), area.getWidth());
}

bool blendsAsPixels (const juce::Image& image) noexcept
{
    return image.getFormat() == juce::Image::RGB || image.getFormat() == juce::Image::ARGB;
}

/** Blends `area` of the target (its pixels) from the source lying with its top left at
    `at`; both RGB or ARGB. */
void blendArea (const juce::Image::BitmapData& to, const juce::Image::BitmapData& from, juce::Rectangle<int> area,
                juce::Point<int> at) noexcept
{
    if (to.pixelFormat == juce::Image::RGB)
    {
        if (from.pixelFormat == juce::Image::RGB)
            blendArea<juce::PixelRGB, juce::PixelRGB> (to, from, area, at);
        else
            blendArea<juce::PixelRGB, juce::PixelARGB> (to, from, area, at);
    }
    else
    {
        if (from.pixelFormat == juce::Image::RGB)
            blendArea<juce::PixelARGB, juce::PixelRGB> (to, from, area, at);
        else
            blendArea<juce::PixelARGB, juce::PixelARGB> (to, from, area, at);
    }
}
} // namespace

std::optional<juce::Point<int>> wholePixelPlacement (const juce::AffineTransform& t) noexcept
{
    constexpr float tolerance = 0.002f;

    if (! (std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
           && std::abs (t.mat11 - 1.0f) < tolerance))
        return std::nullopt;

    return juce::Point<int> (((int) (t.getTranslationX() * 256.0f) + 128) >> 8,
                             ((int) (t.getTranslationY() * 256.0f) + 128) >> 8);
}

bool PanelImageCache::layOver (const juce::Image& source, juce::Point<int> at, juce::Rectangle<int> clip,
                               juce::Rectangle<int> hole)
{
    if (drawing.empty() || ! source.isValid() || ! blendsAsPixels (source) || ! blendsAsPixels (image))
        return false;

    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);

    for (const auto& drawn : drawing)
    {
        const auto area = clip.getIntersection (drawn).getIntersection (source.getBounds() + at);

        if (area.isEmpty())
            continue;

        // The area less the hole, as up to four bands: above, below, left and right of it.
        const auto cut = hole.getIntersection (area);

        if (cut.isEmpty())
        {
            blendArea (to, from, area, at);
            continue;
        }

        for (const auto& band : { area.withBottom (cut.getY()), area.withTop (cut.getBottom()),
                                  cut.withX (area.getX()).withRight (cut.getX()), cut.withX (cut.getRight()).withRight (area.getRight()) })
            if (! band.isEmpty())
                blendArea (to, from, band, at);
    }

    return true;
}

bool PanelImageCache::drawInEachArea (juce::Rectangle<float> area, const std::function<void (juce::Graphics&)>& draw)
{
    return drawInEachArea (std::vector<juce::Rectangle<float>> { area }, draw);
}

bool PanelImageCache::drawInEachArea (const std::vector<juce::Rectangle<float>>& pieces,
                                      const std::function<void (juce::Graphics&)>& draw)
{
    if (drawing.empty())
        return false;

    std::vector<juce::Rectangle<int>> pixels;
    juce::Rectangle<int> bounds;

    for (const auto& piece : pieces)
    {
        pixels.push_back ((piece * imageScale).getSmallestIntegerContainer());
        bounds = bounds.getUnion (pixels.back());
    }

    for (size_t i = 0; i < drawing.size(); ++i)
    {
        if (! drawing[i].intersects (bounds)
            || std::none_of (pixels.begin(), pixels.end(), [&] (const auto& p) { return drawing[i].intersects (p); }))
            continue;

        // Made on first use and kept for the rest of this paint.
        auto& context = areaContexts[i];

        if (context == nullptr)
        {
            context = std::make_unique<juce::Graphics> (image);
            context->getInternalContext().clipToRectangle (drawing[i]);
            context->getInternalContext().addTransform (juce::AffineTransform::scale (imageScale));
        }

        // Cut down to the shape too: everything filled is first made into a table as tall as
        // the clip.
        juce::Graphics::ScopedSaveState saved (*context);

        if (context->reduceClipRegion ((bounds.toFloat() / imageScale).getSmallestIntegerContainer()))
            draw (*context);
    }

    return true;
}

std::optional<juce::Point<int>> PanelImageCache::parentBackgroundPlacement (const juce::Image& background) const
{
    if (! background.isValid() || ! blendsAsPixels (background) || ! blendsAsPixels (image))
        return std::nullopt;

    // Where the parent's paint lays its image into this one: its scale back by the image's
    // scale, from the parent's origin, composed as the renderer composes them, and put at
    // whole pixels as it puts them.
    const auto origin = (-owner.getPosition()).toFloat();
    return wholePixelPlacement (imageScale == 1.0f
                                    ? juce::AffineTransform::translation (origin)
                                    : juce::AffineTransform::scale (1.0f / imageScale)
                                          .followedBy (juce::AffineTransform::translation (origin)
                                                           .followedBy (juce::AffineTransform::scale (imageScale))));
}

bool PanelImageCache::layParentBackground (float paintScale)
{
    const auto background = backgroundForElsewhere.isValid() ? backgroundForElsewhere
                          : parentKeptBackground != nullptr  ? parentKeptBackground (imageScale)
                                                             : juce::Image();
    const auto at = parentBackgroundPlacement (background);

    if (! at)
        return false;

    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);

    // What the component covers with opaque pixels first needs nothing under it (asked at
    // the scale its paint will see).
    juce::Rectangle<int> covered;
    if (auto* covering = dynamic_cast<CoversOpaquely*> (&owner))
        covered = covering->pixelsCoveredOpaquely (paintScale);

    for (const auto& area : drawing)
    {
        juce::RectangleList<int> bands (area.getIntersection (background.getBounds() + *at));
        bands.subtract (covered);

        for (const auto& band : bands)
            blendArea (to, from, band, *at);
    }

    return true;
}

void PanelImageCache::keepParentBackground (std::function<uint64_t()> backgroundStamp,
                                            std::function<juce::Image (float)> keptBackground)
{
    parentBackgroundStamp = std::move (backgroundStamp);
    parentKeptBackground = std::move (keptBackground);
    owner.setOpaque (true);
    image = {};
    invalidateAll();
}

bool PanelImageCache::invalidateAll()
{
    wholeImageStale = true;
    forgetLights();
    staleArea.clear();
    staleAreaOfLight.clear();
    stalePixels.clear();
    stalePixelCalls = 0;
    return repaintParentAround (owner.getLocalBounds());
}

void PanelImageCache::invalidatePixels (const std::vector<juce::Rectangle<int>>& pixels, float scale)
{
    if (wholeImageStale)
        return;

    if (! (scale > 0.0f))
    {
        invalidateAll();
        return;
    }

    if (! image.isValid() || scale != imageScale)
    {
        for (const auto& area : pixels)
            invalidate ((area.toFloat() / scale).getSmallestIntegerContainer());

        return;
    }

    const auto imageBounds = image.getBounds();
    const auto before = stalePixels.size();

    for (const auto& area : pixels)
        if (const auto r = area.getIntersection (imageBounds); ! r.isEmpty())
            stalePixels.push_back (r);

    if (stalePixels.size() != before)
        ++stalePixelCalls;

    // Never painted for long (hidden), the list is kept short.
    if (stalePixels.size() > mostStaleAreas)
    {
        juce::Rectangle<int> all;
        for (const auto& r : stalePixels)
            all = all.getUnion (r);

        stalePixels = { all };
        stalePixelCalls = 1;
    }
}

juce::Rectangle<int> keptChangeInParent (const juce::Component& child, juce::Rectangle<int> area)
{
    const auto* parent = child.getParentComponent();

    if (parent == nullptr)
        return area;

    const auto* window = child.getTopLevelComponent();
    const auto origin = window->getLocalPoint (&child, juce::Point<float>());
    const float scale = window->getLocalPoint (&child, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (origin);
    const bool wholePixel = std::abs (origin.x - std::round (origin.x)) < 0.01f
                         && std::abs (origin.y - std::round (origin.y)) < 0.01f;

    if (! wholePixel && scale > 0.0f)
        area = area.expanded ((int) std::ceil (1.0f / scale));

    return parent->getLocalArea (&child, area);
}

bool PanelImageCache::repaintParentAround (juce::Rectangle<int> area)
{
    auto* parent = owner.getParentComponent();

    if (parent == nullptr || area.isEmpty())
        return true;

    const auto reach = keptChangeInParent (owner, area);

    if (reach == parent->getLocalArea (&owner, area))
        return true;

    parent->repaint (reach);
    return false;
}

bool PanelImageCache::invalidate (const juce::Rectangle<int>& area)
{
    if (wholeImageStale)
        return ! keepRepaintsInsideWhileWhollyStale && repaintParentAround (area);

    // A light that keeps what lies under it is laid there again, its panel not drawn.
    if (auto* light = ScopedLightRepaint::light(); light != nullptr && markLightStale (*light))
        return repaintParentAround (area);

    if (const auto r = area.getIntersection (owner.getLocalBounds()); ! r.isEmpty())
    {
        staleArea.push_back (r);
        staleAreaOfLight.push_back (ScopedLightRepaint::active());
    }

    // Never painted for long (hidden), the list is kept short by joining it.
    if (staleArea.size() > mostStaleAreas)
    {
        juce::RectangleList<int> joined;
        for (const auto& r : staleArea)
            joined.add (r);

        joined.consolidate();
        staleArea.assign (joined.begin(), joined.end());

        if (staleArea.size() > mostStaleAreas / 2)
            staleArea = { joined.getBounds() };

        // Joined, they count as anything's.
        staleAreaOfLight.assign (staleArea.size(), false);
    }

    return repaintParentAround (area);
}

void PanelImageCache::releaseResources()
{
    forgetLights();
    forgetMixedParts();
    image = {};
    wholeImageStale = true;
    staleArea.clear();
    staleAreaOfLight.clear();
    stalePixels.clear();
    stalePixelCalls = 0;
}

namespace
{
std::atomic<PanelThreads> panelThreads { PanelThreads::whenWorthIt };
std::atomic<size_t> drawnOnThreads { 0 };
} // namespace

size_t lightsLaidOverWhatTheyKeep()
{
    return lightsLaid;
}

void setPanelThreads (PanelThreads when)
{
    panelThreads = when;
}

size_t imagesDrawnOnThreads()
{
    return drawnOnThreads;
}

void drawStaleImagesOnThreads (const std::vector<PanelImageCache*>& images, float scale)
{
    const auto when = panelThreads.load();

    if (when == PanelThreads::never)
        return;

    std::vector<PanelImageCache*> ready;
    for (auto* kept : images)
        if (kept->readyToDrawElsewhere (scale))
            ready.push_back (kept);

    if (ready.size() >= (when == PanelThreads::always ? 1u : 2u))
    {
        // The largest first, so that no thread is left with one at the end.
        std::stable_sort (ready.begin(), ready.end(), [] (const PanelImageCache* a, const PanelImageCache* b)
                          { return a->image.getBounds().getWidth() * a->image.getBounds().getHeight()
                                 > b->image.getBounds().getWidth() * b->image.getBounds().getHeight(); });

        // What panels of a size share first, one of each size on each thread.
        std::vector<PanelImageCache*> ofEachSize;
        for (auto* kept : ready)
            if (std::none_of (ofEachSize.begin(), ofEachSize.end(), [kept] (const PanelImageCache* other)
                              { return other->owner.getLocalBounds() == kept->owner.getLocalBounds(); }))
                ofEachSize.push_back (kept);

        forEachOnThreads (ofEachSize.size(), 1, [&] (size_t i)
        {
            dynamic_cast<DrawnOnHelperThreads&> (ofEachSize[i]->owner).makeSharedDrawings (ofEachSize[i]->imageScale);
        });

        forEachOnThreads (ready.size(), 1, [&] (size_t i) { ready[i]->drawStaleAreas (ready[i]->imageScale); });
        drawnOnThreads += ready.size();
    }

    for (auto* kept : ready)
        kept->backgroundForElsewhere = {};
}

void cachePanelImage (juce::Component& component, PanelImageCache::Drawing drawing)
{
    if (dynamic_cast<PanelImageCache*> (component.getCachedComponentImage()) == nullptr)
        component.setCachedComponentImage (new PanelImageCache (component, drawing));
}

bool drawInEachArea (const juce::Component& component, const std::vector<juce::Rectangle<float>>& pieces,
                     const std::function<void (juce::Graphics&)>& draw)
{
    auto* kept = dynamic_cast<PanelImageCache*> (component.getCachedComponentImage());
    return kept != nullptr && kept->drawInEachArea (pieces, draw);
}

void keepRepaintsInsideWhileWhollyStale (juce::Component& component, bool keep)
{
    if (auto* kept = dynamic_cast<PanelImageCache*> (component.getCachedComponentImage()))
        kept->keepRepaintsInsideWhileWhollyStale = keep;
}

void invalidatePanelImages (juce::Component& parent, const juce::Component* except)
{
    for (auto* child : parent.getChildren())
        if (auto* cache = child != except ? dynamic_cast<PanelImageCache*> (child->getCachedComponentImage()) : nullptr)
            cache->invalidateAll();
}

} // namespace talvor
