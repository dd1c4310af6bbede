#include "editor/cables/CableOverlay.h"
#include "editor/cables/SignalLooks.h"
#include "editor/look/Theme.h"
#include "editor/render/PanelImageCache.h"
#include "editor/repaint/RepaintCovers.h"
#include "support/RepaintRecorder.h"

#include <benchmark/benchmark.h>

// The cable overlay over a full rack (four rows of six slots): painting every cable, and
// the hit test the framework runs on every mouse move over the rack.

namespace
{
constexpr int rackWidth = 1824;
constexpr int rackHeight = 1830;

/** An overlay with `count` cables between jacks spread over the rack, some stacked. */
std::unique_ptr<talvor::CableOverlay> overlayWithCables (int count)
{
    auto overlay = std::make_unique<talvor::CableOverlay>();
    overlay->setSize (rackWidth, rackHeight);

    // Six jacks of each direction per slot, 24 slots.
    std::vector<talvor::CableJack> jacks;
    for (int slot = 0; slot < 24; ++slot)
    {
        const float x = 198.0f + (float) (slot % 6) * 300.0f;
        const float y = 40.0f + (float) (slot / 6) * 444.0f + 360.0f;
        for (int port = 0; port < 6; ++port)
        {
            jacks.push_back ({ slot + 1, port, true, port % 3, { x + 20.0f + 44.0f * (float) port, y + 40.0f }, true });
            jacks.push_back ({ slot + 1, port, false, port % 3, { x + 20.0f + 44.0f * (float) port, y }, true });
        }
    }

    juce::Random random (1234);
    std::vector<talvor::Cable> cables;
    for (int i = 0; i < count; ++i)
    {
        const int from = 1 + random.nextInt (24), to = 1 + random.nextInt (24);
        cables.push_back ({ from, random.nextInt (6), to, random.nextInt (6), random.nextInt (6) });
    }

    talvor::CableViewSources sources;
    sources.jackLabel = [] (int) { return juce::String ("jack"); };
    sources.colourOfSlot = [] (int slot) { return talvor::theme().cableColours[(size_t) slot]; };
    overlay->views = talvor::buildCableViews (cables, jacks, sources);
    return overlay;
}
} // namespace

// The whole overlay repainted with nothing changed, as the editor's tick does 30 times a
// second while the signal display runs: the cable layer is drawn from its raster.
static void BM_CableOverlayPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto overlay = overlayWithCables ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, rackWidth, rackHeight, true);
    {
        juce::Graphics g (image);
        overlay->paint (g);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        overlay->paint (g);
    }
    state.counters["cables"] = (double) overlay->views.size();
}
BENCHMARK (BM_CableOverlayPaint)->Arg (100)->Arg (192)->Unit (benchmark::kMillisecond);

namespace
{
/** One cable moved by half a pixel and the whole overlay painted (apart, for profiles). */
[[gnu::noinline]] void moveOneCableAndPaint (talvor::CableOverlay& overlay, juce::Image& image, float nudge)
{
    overlay.views.front().start.x += nudge;
    juce::Graphics g (image);
    overlay.paint (g);
}
} // namespace

// The whole overlay painted after the cables changed (a rebuild, a selection): the cables
// whose place changed are stroked again, and everything is drawn over the rack.
static void BM_CableOverlayPaintAfterChange (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto overlay = overlayWithCables ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, rackWidth, rackHeight, true);
    float nudge = 0.5f;

    // The first paint ever lays out fonts and strokes every cable: not part of a change.
    {
        juce::Graphics g (image);
        overlay->paint (g);
    }

    for (auto _ : state)
    {
        moveOneCableAndPaint (*overlay, image, nudge);
        nudge = -nudge;
    }
}
BENCHMARK (BM_CableOverlayPaintAfterChange)->Arg (100)->Arg (192)->Unit (benchmark::kMillisecond);

namespace
{
/** Every cable moved a quarter of a pixel on, to places not met before, and the whole
    overlay painted. */
[[gnu::noinline]] void moveEveryCableAndPaint (talvor::CableOverlay& overlay, juce::Image& image)
{
    for (auto& view : overlay.views)
        view.start.x += 0.25f;

    juce::Graphics g (image);
    overlay.paint (g);
}
} // namespace

// The whole overlay painted after every cable moved, as after a roll or a load: the cable
// and flow layers are stroked and drawn whole, no kept stroke reused. The first paint
// ever also lays out fonts: not part of it.
static void BM_CableOverlayPaintAllMoved (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto overlay = overlayWithCables ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, rackWidth, rackHeight, true);
    moveEveryCableAndPaint (*overlay, image);

    for (auto _ : state)
        moveEveryCableAndPaint (*overlay, image);
}
BENCHMARK (BM_CableOverlayPaintAllMoved)->Arg (100)->Arg (192)->Unit (benchmark::kMillisecond);

// The area a drag repaints: one cable's bounds, with every cable present.
static void BM_CableOverlayPaintDragArea (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto overlay = overlayWithCables ((int) state.range (0));
    overlay->dragging = true;
    overlay->dragStart = { 400.0f, 800.0f };
    overlay->dragEnd = { 700.0f, 900.0f };
    const auto area = talvor::cableBounds (overlay->dragStart, overlay->dragEnd);
    juce::Image image (juce::Image::ARGB, rackWidth, rackHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        overlay->paint (g);
    }
}
BENCHMARK (BM_CableOverlayPaintDragArea)->Arg (100)->Arg (192)->Unit (benchmark::kMillisecond);

// One hit test at a point of the rack, as the framework asks on every mouse move.
static void BM_CableOverlayHitTest (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto overlay = overlayWithCables ((int) state.range (0));

    juce::Random random (99);
    std::vector<juce::Point<int>> points;
    for (int i = 0; i < 1024; ++i)
        points.push_back ({ random.nextInt (rackWidth), random.nextInt (rackHeight) });

    // The curves are sampled once per view; the first pass takes them.
    for (const auto& p : points)
        overlay->hitTest (p.x, p.y);

    size_t i = 0;
    for (auto _ : state)
    {
        const auto& p = points[i++ & 1023];
        benchmark::DoNotOptimize (overlay->hitTest (p.x, p.y));
    }
}
BENCHMARK (BM_CableOverlayHitTest)->Arg (100)->Arg (192)->Unit (benchmark::kMicrosecond);

// Sampling the curves of every view again (after a rebuild, on the first mouse move).
static void BM_CableCurveSampling (benchmark::State& state)
{
    auto overlay = overlayWithCables ((int) state.range (0));
    for (auto _ : state)
        for (const auto& view : overlay->views)
            benchmark::DoNotOptimize (talvor::CablePolyline::fromCurve (view.start, view.end, (float) rackHeight));
}
BENCHMARK (BM_CableCurveSampling)->Arg (100)->Arg (192)->Unit (benchmark::kMicrosecond);

namespace
{
/** One tick's changes of the signal views of a playing rack: the chevrons move on and one
    cable in ten changes its level; the areas that changed are asked to be drawn again. */
[[gnu::noinline]] void moveSignals (talvor::CableOverlay& overlay, juce::Random& random)
{
    const float phaseBefore = overlay.flowPhase;
    overlay.flowPhase = std::fmod (phaseBefore + 1.0f / 60.0f, 1.0f);
    std::vector<juce::Rectangle<int>> changed;

    for (auto& view : overlay.views)
    {
        const auto before = talvor::signalLookOf (view);

        if (random.nextInt (10) == 0)
            view.peakHold = random.nextFloat() * 8.0f;

        talvor::addChangedSignalArea (changed, view, before, talvor::signalLookOf (view), phaseBefore,
                                      overlay.flowPhase, overlay.flowMode, (float) rackHeight);
    }

    const auto tiles = talvor::coalesceRepaintAreas (changed, overlay.getLocalBounds(), 16);
    overlay.repaintAreas (talvor::fewRectanglesCovering (tiles, 96, 32 * 32));
    overlay.announceDrawnState();
}

using marrowind::test::RepaintRecorder;

/** The overlay's kept image brought up to date and copied out, at the zoom, where the
    window would paint. */
[[gnu::noinline]] void paintKeptOverlay (talvor::CableOverlay& overlay, RepaintRecorder& window, juce::Image& screen,
                                         float zoom)
{
    juce::Graphics g (screen);
    g.addTransform (juce::AffineTransform::scale (zoom));

    if (! window.whole)
        g.reduceClipRegion (window.areas);

    overlay.getCachedComponentImage()->paint (g);
    window.areas.clear();
    window.whole = false;
}
} // namespace

// The overlay's part of one tick of a playing rack with the flow display on, as the editor
// draws it at zoom 0.576: the moving chevrons and a few changed levels asked to be drawn
// again, and the kept image of the overlay brought up to date and copied out.
static void BM_CableOverlaySignalTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr float zoom = 0.576f;
    auto overlay = overlayWithCables ((int) state.range (0));
    juce::Component rack;
    rack.setSize (rackWidth, rackHeight);
    rack.addAndMakeVisible (*overlay);
    auto* window = new RepaintRecorder();
    rack.setCachedComponentImage (window);
    overlay->flowMode = 1;
    overlay->keepAsImage();

    juce::Random random (7);
    for (auto& view : overlay->views)
    {
        view.isAudio = random.nextInt (3) == 0;
        view.peakHold = random.nextFloat() * 8.0f;
        view.lastSource = random.nextFloat() * 8.0f - 4.0f;
    }

    juce::Image screen (juce::Image::ARGB, (int) ((float) rackWidth * zoom) + 1, (int) ((float) rackHeight * zoom) + 1, true);
    window->whole = true;
    paintKeptOverlay (*overlay, *window, screen, zoom);

    for (auto _ : state)
    {
        moveSignals (*overlay, random);
        paintKeptOverlay (*overlay, *window, screen, zoom);
    }
}
BENCHMARK (BM_CableOverlaySignalTick)->Arg (53)->Arg (192)->Unit (benchmark::kMillisecond);
