#pragma once

#include "editor/repaint/RectangleJoins.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvor
{
/** A component whose paint begins by covering some of its pixels with opaque ones,
    whatever lies under them: its kept image lays the parent's background only around them. */
class CoversOpaquely
{
public:
    virtual ~CoversOpaquely() = default;

    /** The pixels (of an image of the component from its origin at the pixel scale) that
        its paint covers first with opaque ones; empty when none. */
    virtual juce::Rectangle<int> pixelsCoveredOpaquely (float scale) = 0;
};

/** A component whose kept image may be drawn whole on another thread while the message
    thread waits for it: its paint and its children's read their state and share nothing
    with other components' drawing but what is guarded (kept pieces, texts, cases). */
class DrawnOnHelperThreads
{
public:
    virtual ~DrawnOnHelperThreads() = default;

    /** On the message thread, before its kept image is drawn whole on another thread at
        the pixel scale: makes what its drawing would otherwise make on first use and
        share with other components unguarded (the glyphs of its texts). */
    virtual void prepareToDrawElsewhere (float scale) = 0;

    /** Makes what components of its size share when drawn at the pixel scale (a kept
        case), so that several drawn at once do not each make it. Called, on any thread,
        for one component of each size at a time, before they are drawn. */
    virtual void makeSharedDrawings (float scale) = 0;
};

/** While one lives (message thread), what is repainted comes from a light: a component
    whose paint reads none of the finish's animated colours and covers the same pixels,
    opaquely or not, in every state it shows. Drawing such an area again changes which of
    its pixels read those colours nowhere, so the kept parts that read them need not grow
    by it. Given the light, a kept image that keeps what lies under it lays it there again
    (PanelImageCache::keepUnderLight) instead of drawing its panel there. */
class ScopedLightRepaint
{
public:
    explicit ScopedLightRepaint (juce::Component* light = nullptr) noexcept;
    ~ScopedLightRepaint();

    static bool active() noexcept;

    /** The light being repainted, when one was given. */
    static juce::Component* light() noexcept;

private:
    juce::Component* const previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedLightRepaint)
};

/** A light (see PanelImageCache::keepUnderLight) that lays its look straight into the pixels
    of a kept image, as its paint would draw it there, for less than its paint costs. */
class LaysItsLook
{
public:
    virtual ~LaysItsLook() = default;

    /** Draws itself into the image as its paint into g would: g draws into the image,
        clipped to `pixels` (its bounds there) and through `transform` (its coordinates to the
        image's pixels). */
    virtual void layLook (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels,
                          const juce::AffineTransform& transform) = 0;
};

/** Keeps a rack component (a panel with its knobs, jacks and lights, or the cable overlay)
    as an image at the pixel scale it is shown at, and puts that image on screen at whole
    device pixels.

    The rack is drawn through the zoom, and the software renderer is slow at drawing shapes
    into a clip of many rectangles (each shape is first made into a table as tall as the
    clip, and every rectangle of the clip is cut out of it) and fast at copying an image.
    So a repaint anywhere in the rack costs each kept component one copy; only what asked
    to be repainted is drawn again. A panel draws each such area apart, into a clip of one
    rectangle; the cable overlay, which cuts its own clip down around everything it draws,
    draws them all at once. The image lies at most half a device pixel from where the
    component would draw itself, and exactly there when the component sits at a whole
    device pixel (the cable overlay does). */
class PanelImageCache : public juce::CachedComponentImage
{
public:
    /** How a kept image draws its stale areas: each apart (a panel), or all in one pass whose
        clip holds them, for a transparent component that keeps its own drawing inside small
        clips and writes every pixel of the areas first (the cable overlay). */
    enum class Drawing
    {
        areaByArea,
        atOnceOverItsOwnPixels
    };

    explicit PanelImageCache (juce::Component& component, Drawing drawing = Drawing::areaByArea) noexcept;

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** Marks these pixels of the image stale, as drawn at this pixel scale: for a caller that
        worked out which pixels changed in the image's own grid (where the window shows
        them), so they need no rounding out to the component's coordinates and back. The
        rectangles of one call are disjoint. At another scale than the image's, the pixels
        of the component's area around each are marked instead. */
    void invalidatePixels (const std::vector<juce::Rectangle<int>>& pixels, float scale);

    /** Asked before every paint, when set: true drops the whole image. For a component
        whose drawing may change without a repaint of its own. */
    std::function<bool()> isWhollyStale;

    /** Called before the image is drawn or handed out (upToDateImage, and so paint), when
        set: for a component that draws into the image between paints (see
        stalePixelsToDrawNext), which must be done by then. */
    std::function<void()> beforeDrawing;

    /** Between paints, for a component that draws some of its stale pixels before the next
        paint (on another thread, done when beforeDrawing returns): the image and the pixels
        of it that the next paint at this scale would draw as things stand (its
        areasBeingDrawn, should nothing more be repainted), disjoint. The next paint draws
        all of these, and perhaps more: staleness only grows until then.
        Nothing when that paint would make a new image or draw the whole of it, and for a
        component drawn area by area. Pixels drawn there ahead must be what the paint would
        draw; the paint may draw them again. */
    struct StalePixels
    {
        juce::Image image;
        std::vector<juce::Rectangle<int>> pixels;
    };
    std::optional<StalePixels> stalePixelsToDrawNext (float scale) const;

    /** Draw every stale area in one pass whose clip holds them all, for a component that
        keeps its own drawing inside small clips; else each area apart. */
    bool drawStaleAreasAtOnce = false;

    /** For a transparent component whose paint writes every pixel of the areas being drawn
        first (layIntoAreasBeingDrawn, else clearAreasBeingDrawn): those areas are then not
        cleared before it paints. */
    bool componentReplacesAreasBeingDrawn = false;

    /** While set and the whole image is stale, a repaint from inside the component goes no
        further up: for a walk that has just repainted the whole component (so its parent
        already holds all of it) and then tells everything inside of a change, each of
        which repaints itself. */
    bool keepRepaintsInsideWhileWhollyStale = false;

    /** Makes the component opaque and keeps what its parent paints under it in the image
        too: the window then copies one opaque image where it would fill the parent's
        background and blend the component over it. The stamp tells when what the parent
        paints there changed (its colours, its size); the image is drawn again whole then,
        and when the component moves. When the parent keeps what it paints as an image at a
        pixel scale that its paint lays at whole pixels (`keptBackground`; an invalid image
        when it does not), that image is copied in instead of painting the parent: the
        component, opaque, covers all of it that the parent's paint leaves out. */
    void keepParentBackground (std::function<uint64_t()> backgroundStamp,
                               std::function<juce::Image (float)> keptBackground = nullptr);
    bool keepsParentBackground() const noexcept { return parentBackgroundStamp != nullptr; }

    /** While the component draws into the image: the areas being drawn, in pixels of the
        image (which has the component's origin at its top left), disjoint; else empty. */
    const std::vector<juce::Rectangle<int>>& areasBeingDrawn() const noexcept { return drawing; }

    /** The image while the component draws into it (drawing into it straight, in the areas
        being drawn, adds to what the component draws there); else nullptr. */
    const juce::Image* imageBeingDrawn() const noexcept { return drawing.empty() ? nullptr : &image; }

    /** While the stale areas are being drawn at once: calls draw once for each area being
        drawn that meets `area` (component coordinates), with a context of the component's
        coordinates clipped to exactly that area, and returns true. A long thin shape drawn
        into the clip of all areas would be cut by each; drawn area by area it is cut by
        none. Returns false, drawing nothing, at any other time. */
    bool drawInEachArea (juce::Rectangle<float> area, const std::function<void (juce::Graphics&)>& draw);

    /** The same for a shape that lies within the given pieces (a long curve in boxes along
        it): only the areas that meet a piece are drawn. */
    bool drawInEachArea (const std::vector<juce::Rectangle<float>>& pieces,
                         const std::function<void (juce::Graphics&)>& draw);

    /** While the stale areas are being drawn at once, before anything is drawn in them:
        copies a layer of the image's size and format into every area being drawn, which is
        what blending it over the cleared areas would give, and returns true. For the
        bottom layer of a transparent component; false, copying nothing, at other times. */
    bool layIntoAreasBeingDrawn (const juce::Image& layer);

    /** While the component draws into the image: clears the areas being drawn to
        transparent black. */
    void clearAreasBeingDrawn();

    /** While the component draws into the image: lays `source` with its top left at `at`
        into the image where it meets `clip` and not `hole` (pixels of the image), cut to
        the areas being drawn, blended as the renderer blends an image it draws at whole
        pixels at full opacity, and returns true. The same pixels, without the renderer's
        table of the clip for every copy. The caller vouches that the areas being drawn
        within `clip`, less `hole`, are the clip the drawing would pass through. False,
        laying nothing, at any other time. */
    bool layOver (const juce::Image& source, juce::Point<int> at, juce::Rectangle<int> clip,
                  juce::Rectangle<int> hole = {});

    /** While the component draws into the image: keeps the pixels under a light (a
        component without children over which nothing else of the component is drawn) just
        before it draws itself at `pixels`, its bounds in the image, when the areas being
        drawn hold all of them. Until something else is drawn there, a repaint of the light
        alone (ScopedLightRepaint given it) lays these pixels again and the light over them
        through `transform` (its coordinates to the image's pixels), clipped to its bounds,
        as its drawing in its panel would: its panel is not drawn again there. */
    void keepUnderLight (juce::Component& light, juce::Rectangle<int> pixels, const juce::AffineTransform& transform);

    /** The kept image at this pixel scale, drawn again where it is stale: what paint()
        puts on screen, for a parent that puts it there itself. Null when there is nothing
        to draw. */
    const juce::Image* upToDateImage (float scale);

    /** While the finish's colours drift: marks stale the parts of the image whose pixels
        read those of the animated colours (in the order of auroraColours) that moved, and
        returns them (component coordinates). The parts that read each colour are found by
        drawing the whole image with the colours set apart, at the next paint after a call
        that may find them while they are not known; they are forgotten when the image is
        drawn whole again, and grow by every area drawn since (whatever changed there may
        read them now). While they are not known, the whole image is stale. In an opaque
        image, the parts whose pixels follow the colours linearly (within rounding when
        found) are mixed from those drawings instead of drawn again. */
    std::vector<juce::Rectangle<int>> invalidateAnimatedColours (const std::array<bool, 5>& moved, bool mayFindParts);

    /** Whether the parts that read the animated colours are known (see above). */
    bool knowsAnimatedParts() const noexcept { return animatedAreaKnown && ! wholeImageStale && image.isValid(); }

    /** Whether its next paint finds those parts. */
    bool findsAnimatedPartsNext() const noexcept { return findAnimatedAreaNext; }

    /** The pixel scale of the image, 0 before the first paint. */
    float scale() const noexcept { return imageScale; }

    /** Whether any part of the kept image is up to date. */
    bool holdsImage() const noexcept { return image.isValid() && ! wholeImageStale; }

private:
    /** Hands the repaint of this area on to the parent, reaching as far as the image lands
        (keptChangeInParent); false when it has done so itself. */
    bool repaintParentAround (juce::Rectangle<int> area);

    friend void drawStaleImagesOnThreads (const std::vector<PanelImageCache*>&, float);

    bool takeStaleness (float scale);
    juce::Rectangle<int> imageBoundsAt (float scale) const;
    bool hasStaleAreas() const;
    bool anyColourToMixNext() const noexcept;
    bool readyToDrawElsewhere (float scale);
    std::optional<juce::Point<int>> parentBackgroundPlacement (const juce::Image& background) const;
    void drawStaleAreas (float scale);
    juce::RectangleList<int> stalePixelsToDraw (float scale) const;
    void takeStaleLights (juce::RectangleList<int>& pixels, bool followColours);
    void growAnimatedAreas (const juce::RectangleList<int>& pixels, float scale);
    juce::Rectangle<int> stalePixelsOf (const juce::Rectangle<int>& area, float scale) const;
    void drawInto (const juce::RectangleList<int>& clip);
    void findAnimatedArea();
    void sortMixedParts();
    struct MixedPart
    {
        juce::Rectangle<int> area;
        juce::uint8 readers; // a bit for each colour whose weight adds anything in it
        size_t kept;                  // where its rows start in mixedPixels
        juce::Rectangle<int> keptArea; // the part as its rows were kept (area lies within it)
    };
    void mixAnimatedParts (const std::vector<MixedPart>& parts);
    bool markLightStale (const juce::Component& light);
    void forgetLights() noexcept;
    void layLights();
    void forgetMixedParts();
    static void keepAnimatedArea (std::vector<juce::Rectangle<int>>& area, std::vector<juce::Rectangle<int>> more);
    bool layParentBackground (float paintScale);

    juce::Component& owner;
    std::function<uint64_t()> parentBackgroundStamp;
    std::function<juce::Image (float)> parentKeptBackground;
    uint64_t backgroundDrawn = 0;
    juce::Point<int> positionDrawn;
    juce::Image image;
    juce::Image backgroundForElsewhere; // the parent's kept background, while drawn on another thread
    float imageScale = 0.0f;
    bool wholeImageStale = true;
    // Component coordinates, as invalidated (they may overlap): joined once, when drawn.
    std::vector<juce::Rectangle<int>> staleArea;
    std::vector<bool> staleAreaOfLight; // for each, whether a light asked for it (see ScopedLightRepaint)
    std::vector<juce::Rectangle<int>> stalePixels; // pixels of the image, disjoint while stalePixelCalls is 1
    int stalePixelCalls = 0;
    bool followsAnimatedColours = false;
    bool animatedAreaKnown = false;
    bool findAnimatedAreaNext = false;
    std::array<std::vector<juce::Rectangle<int>>, 5> animatedAreas; // pixels of the image that read each animated colour, drawn
    std::vector<juce::Rectangle<int>> staleAnimatedPixels;
    juce::uint8 pointersFound = 0; // the colours on whose caps knob pointers were dark when the parts were found

    // Most pixels that read the animated colours follow them linearly (a colour laid over
    // what is under it at some coverage): those are mixed from the image drawn with the
    // colours black and what each colour drawn white adds, instead of drawn (opaque images).
    juce::Image mixBase;                  // until the parts are sorted
    std::array<juce::Image, 5> mixWeights; // until the parts are sorted
    std::vector<juce::uint8> mixedPixels;  // each mixed part's rows of the base and the weights it reads
    std::vector<juce::uint8> wholePartMixed; // a whole part mixed, before it goes into the image's rows
    std::array<std::vector<juce::Rectangle<int>>, 5> foundTiles; // each colour's parts as found, until sorted
    std::vector<bool> tileMixes, tileSorted;                      // for each tile, row by row
    int tilesAcross = 0;
    std::array<std::vector<MixedPart>, 5> mixedParts;             // pixels of each colour's parts that are mixed
    std::array<std::vector<juce::Rectangle<int>>, 5> partCovers;  // a few rectangles around all of each colour's parts
    std::array<bool, 5> mixColoursNext {};
    bool sortMixedPartsNext = false;
    std::vector<juce::Rectangle<int>> drawing;
    std::vector<std::unique_ptr<juce::Graphics>> areaContexts;

    /** What lies under each light that keeps it, as its rows of pixels. */
    struct LightUnder
    {
        juce::Component::SafePointer<juce::Component> light;
        juce::Rectangle<int> pixels;
        juce::AffineTransform transform;
        std::vector<juce::uint8> rows;
        bool kept = false;
        bool stale = false; // to be laid at the next paint
    };
    std::vector<LightUnder> lightsUnder;
    std::vector<size_t> lightsToLay;
    bool anyLightStale = false;
};

/** Where the renderer puts an image it draws with the transform `t` (the drawing's and
    the image's own composed) when that comes to a copy at whole pixels: the image's top
    left in device pixels, rounded as the renderer rounds it; nothing when it resamples. */
std::optional<juce::Point<int>> wholePixelPlacement (const juce::AffineTransform& t) noexcept;

/** Draws, at the pixel scale, the kept images of those components that are wholly stale
    and may be drawn on other threads (DrawnOnHelperThreads), each whole on one thread, a
    few at once, and returns when all are done: after a roll or a new finish, every panel
    of the rack is drawn anew. The others are left to their next paint. Message thread. */
void drawStaleImagesOnThreads (const std::vector<PanelImageCache*>& images, float scale);

/** When drawStaleImagesOnThreads uses other threads: when at least two images are drawn
    and the machine has cores to spare (none on two cores), always (even for one image;
    for tests), or never (everything drawn on the message thread). */
enum class PanelThreads
{
    whenWorthIt,
    always,
    never
};
void setPanelThreads (PanelThreads when);

/** How many kept images drawStaleImagesOnThreads has drawn on its threads so far. */
size_t imagesDrawnOnThreads();

/** How many lights kept images have laid over what they keep under them so far. */
size_t lightsLaidOverWhatTheyKeep();

/** Gives the component a PanelImageCache that draws as asked, unless it already has one. */
void cachePanelImage (juce::Component& component,
                      PanelImageCache::Drawing drawing = PanelImageCache::Drawing::areaByArea);

/** PanelImageCache::drawInEachArea for the component's kept image: false, drawing nothing,
    when it keeps none or is not drawing its stale areas at once. */
bool drawInEachArea (const juce::Component& component, const std::vector<juce::Rectangle<float>>& pieces,
                     const std::function<void (juce::Graphics&)>& draw);

/** Sets the component's kept image's keepRepaintsInsideWhileWhollyStale; nothing for a
    component that keeps none. */
void keepRepaintsInsideWhileWhollyStale (juce::Component& component, bool keep);

/** What a window must repaint, in the parent's coordinates, to show a change of this area of
    a kept child: a kept image lies up to half a device pixel from where the child would
    draw itself (it is laid at whole pixels), so where the child does not sit at a whole
    device pixel the area reaches a device pixel further all round. */
juce::Rectangle<int> keptChangeInParent (const juce::Component& child, juce::Rectangle<int> area);

/** Drops the kept images of the parent's children but one (the cable overlay, which keeps
    track of the colours it draws with itself), for a change that reaches the panels without
    a repaint of their own; they render again whole at their next paint. */
void invalidatePanelImages (juce::Component& parent, const juce::Component* except = nullptr);

/** While the finish's colours drift: marks stale the parts of the kept images of the
    parent's shown children but one (the cable overlay, which keeps track of the colours it
    draws with itself) that read the animated colours, and returns those parts in the
    parent's coordinates. */
std::vector<juce::Rectangle<int>> invalidateAnimatedColours (juce::Component& parent, const std::array<bool, 5>& moved,
                                                             const juce::Component* except = nullptr);
} // namespace talvor
