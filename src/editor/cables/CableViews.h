#pragma once

#include "editor/cables/CableGeometry.h"
#include "engine/PatchGraph.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

namespace talvor
{
//==============================================================================
/** The drawing record of one patch cable: where its plugs sit on the overlay, its colour,
    and the signal the editor's tick copies in from the graph's telemetry. Views are rebuilt
    from the processor's cable list whenever it or the jacks on screen change; a view never
    refers to a jack widget. The four end fields identify the cable. */
struct CableView
{
    static constexpr int historySize = 64;
    using Trace = std::array<float, historySize>;

    juce::Point<float> start;        // the source plug, stacked 3 px up per earlier cable at its jack
    juce::Point<float> end;          // the destination plug, stacked the same way
    juce::Colour colour;
    int32_t cableIndex = 0;          // position in the cable list: the telemetry slot

    bool sourceMoving = false;
    bool destinationMoving = false;
    float lastDestination = 0.0f;
    float destinationPeak = 0.0f;
    float lastSource = 0.0f;
    Trace destinationHistory {};     // oldest first
    Trace destinationSnapshot {};
    Trace sourceHistory {};          // oldest first
    float peakHold = 0.0f;
    float glowLevel = -1.0f;         // the level the glow shows, kept by the tick; -1 before
    float glowBefore = -1.0f;        // the level its glow showed with a signal before the rebuild
    float roughness = 0.0f;
    bool isAudio = false;
    bool isGate = false;
    int32_t lastPulseCount = 0;
    std::vector<float> pulses;       // gate pulses in flight, 0..1 along the cable
    Trace sourceSnapshot {};

    int32_t sourceModule = 0, sourcePort = 0, destModule = 0, destPort = 0;
    int32_t colourSlot = -1;         // as stored; may lie outside 0..5
    juce::String label;              // "OUT <jack> → IN <jack>"

    /** The cable this view draws, colour slot included. */
    Cable cable() const noexcept { return { sourceModule, sourcePort, destModule, destPort, colourSlot }; }

    bool hasEnds (const Cable& c) const noexcept
    {
        return sourceModule == c.sourceModule && sourcePort == c.sourcePort
            && destModule == c.destModule && destPort == c.destPort;
    }

    /** The curve sampled for the hit test, for the start, end and overlay height it was
        taken at; taken again whenever one of them differs. */
    const CablePolyline& curve (float overlayHeight) const;

private:
    mutable CablePolyline curveCache;
    mutable juce::Point<float> curveStart, curveEnd;
    mutable float curveHeight = -1.0f;
};

//==============================================================================
/** One jack on screen, as the view builder needs it. */
struct CableJack
{
    int moduleIndex = -1;
    int portIndex = -1;
    bool isOutput = false;
    int kind = 0;                    // 0 control voltage, 1 audio, 2 gate
    juce::Point<float> centre;       // (width / 2, 13) of the jack, in overlay coordinates
    bool shown = false;              // the jack and every ancestor are visible
};

/** What the view builder asks of its caller beyond the cables and jacks. */
struct CableViewSources
{
    std::function<juce::String (int jackIndex)> jackLabel;   // the jack's text in labels
    std::function<int32_t (int slot)> pulseCount;            // the graph's pulse count, slots < 192
    std::function<juce::Colour (int slot)> colourOfSlot;     // the current cable colours, slots 0..5
};

/** The views of the cables, in list order. A cable gets a view only when both its jacks are
    among jacks and shown; each end finds the first matching jack of the list. */
std::vector<CableView> buildCableViews (const std::vector<Cable>& cables,
                                        const std::vector<CableJack>& jacks,
                                        const CableViewSources& sources);

/** The first view with the cable's four ends, or null. */
const CableView* findCableView (const std::vector<CableView>& views, const Cable& cable) noexcept;

/** Whether a cable stands for a selection: a source module of 0 or more. */
inline bool isCableSet (const Cable& cable) noexcept { return cable.sourceModule >= 0; }

/** The cable that means "none": all five fields -1. */
inline Cable noCable() noexcept { return { -1, -1, -1, -1, -1 }; }

} // namespace talvor
