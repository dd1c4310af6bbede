#pragma once

// Every budget and reach of the editor's repaints, in one place (repaint/README.md lists the
// places that decide what to repaint). A budget bounds how many rectangles a repaint hands on
// and how many pixels joining two may add; a reach is how far past a shape's outline its
// drawing goes, so a repaint of the shape covers all of it. The drawing headers check that
// what they draw stays within these reaches.

#include <cstddef>
#include <cstdint>

namespace talvor::repaintBudget
{
//==============================================================================
// The tick (EditorTimer.cpp): hint rings, the animated finish, the signal views.

/** How far a hint ring reaches around its jack: 15 px and the pulse's 3, its stroke and
    the pixel around it. */
constexpr float hintRingReach = 21.0f;

/** The hint rings are repainted as at most this many areas, joined where that adds at
    most this many pixels. */
constexpr int maxRepaintAreas = 96;
constexpr int64_t repaintSlackPixels = 64 * 64;
/** The parts of the panels that read the Aurora finish's colours are many and small (knob
    caps, jack rings, frame lines): the window copies only them, joined where a join adds
    fewer pixels than a rectangle of its own costs. */
constexpr int maxAnimatedRepaintAreas = 384;
constexpr int64_t animatedRepaintSlackPixels = 64 * 64;
/** The window repaints a tick's few changed boxes (chevrons, rings, a glow or two)
    gathered into whole tiles of this size, and those into at most this many areas, joined
    where that adds at most this many pixels. */
constexpr int signalRepaintTile = 8;
constexpr int maxSignalRepaintAreas = 200;
constexpr int64_t signalRepaintSlackPixels = 32 * 32;
/** Strips along many moving detailed traces or changed glows (more boxes than the overlay
    draws itself) are gathered in tiles of this size, in bands of this many rows of tiles (64 px), joined
    along a band across gaps of at most this many tiles (32 px): each area drawn again
    costs the overlay and the window as much as a few thousand pixels, so a few dozen
    areas that hold some pixels more cost less than hundreds that fit the strips. */
constexpr int stripTile = 4;
constexpr int stripBandTiles = 16;
constexpr int stripGapTiles = 8;
/** The same in the window's pixels, where the overlay lands at whole ones. */
constexpr int windowStripTile = 4;
constexpr int windowStripBandTiles = 8;
constexpr int windowStripGapTiles = 4;
/** While a tick changed at most this many boxes the overlay draws them again as at most
    this many areas, joined where that adds at most this many pixels. */
constexpr size_t maxDrawnBoxes = 384;
constexpr int maxDrawnAreas = 96;
constexpr int64_t drawnSlackPixels = 32 * 32;

/** How far around its curve a signal view draws (the widest glow with its chevrons and
    pulses, or the detailed trace 11 px off the curve), around a plug (the ring meter,
    12.5 px and its stroke) and around a pulse's dash. */
constexpr float glowMargin = 9.0f;
constexpr float traceMargin = 15.0f;
constexpr float ringMargin = 15.5f;
constexpr float pulseMargin = 6.0f;

//==============================================================================
// The cable overlay (cables/CableOverlay.cpp, cables/layers/).

// A change of the cable layer is drawn again in tiles of this many pixels.
constexpr int layerTile = 16;
// The rectangles the window is asked to paint around the areas the overlay draws again, and
// how many pixels (in the overlay's own) joining two may add.
constexpr int maxWindowRepaints = 160;
constexpr int64_t windowRepaintSlackPixels = 16 * 16;
// From this many, the window is handed their pixels joined into disjoint rectangles.
constexpr size_t manyWindowAreas = 16;
// Changed areas are counted and repainted in whole tiles of this size; past this share of
// the overlay, all of it that the rack shows is repainted instead.
constexpr int repaintTile = 16;
constexpr double wholeRepaintShare = 0.25;
// Past this share of the overlay, the paint of the changed areas shares its work with the
// helper threads.
constexpr double threadedRepaintShare = 1.0 / 16.0;
// How far a cable of the layer reaches around its curve: the shadow 3 px down and 3.25
// wide, the 8 px halo, the plugs (radius 8 and their shadow), the jack tags over them, and
// the curve between two of the points it is sampled at.
constexpr float cableReach = 16.0f;
// How far the readout and the chooser are drawn past their bounds: their outlines are
// stroked on the bounds' edges.
constexpr int panelOutlineReach = 2;
// Past this many changed cables the whole layer is drawn again.
constexpr int maxCablesChangedApart = 24;

//==============================================================================
// The cable in the hand (cables/CableEditing.cpp): how far its repaint reaches around its
// curve (its shadow, plugs and tags), and the tiles its repaint is gathered in.

constexpr float dragRepaintReach = 16.0f;
constexpr int dragRepaintTile = 16;

//==============================================================================
// The kept images (render/PanelImageCache.cpp).

/** A panel draws its stale areas apart, joined into at most this many; a join may cover
    this many pixels that neither area covers. */
constexpr int maxPanelPasses = 8;
constexpr int64_t panelPassSlackPixels = 4096;

/** Stale areas kept as invalidated, before they are joined while not drawn. */
constexpr size_t mostStaleAreas = 4096;

//==============================================================================
// Lights and displays (EditorLights.cpp): how far a light, a position or a loop pointer
// must move before it is drawn again.

constexpr float lightThreshold = 0.02f;
constexpr float positionThreshold = 0.01f;
constexpr float loopPositionThreshold = 0.004f;
} // namespace talvor::repaintBudget
