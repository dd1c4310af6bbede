#pragma once

#include "editor/cables/CableOverlay.h"
#include "support/GuiTestSupport.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace marrowind::test
{
/** An overlay of 1000 x 800 with views placed by hand and the signal written in directly,
    shared by the signal view tests. */
struct ViewRig
{
    talvor::CableOverlay overlay;
    std::vector<std::pair<talvor::Cable, bool>> pickedUp, revealed;
    std::vector<talvor::Cable> selections;

    ViewRig()
    {
        overlay.setSize (1000, 800);
        overlay.onPickUpCable = [this] (talvor::Cable c, bool end) { pickedUp.push_back ({ c, end }); };
        overlay.onRevealJack = [this] (talvor::Cable c, bool end) { revealed.push_back ({ c, end }); };
        overlay.onSelectionChanged = [this] (talvor::Cable c) { selections.push_back (c); };
    }

    talvor::CableView& add (juce::Point<float> start, juce::Point<float> end, int sourceModule, int sourcePort,
                            int destModule, int destPort, juce::Colour colour = juce::Colour (0xff3a8fd6))
    {
        auto& view = overlay.views.emplace_back();
        view.start = start;
        view.end = end;
        view.colour = colour;
        view.sourceModule = sourceModule;
        view.sourcePort = sourcePort;
        view.destModule = destModule;
        view.destPort = destPort;
        view.colourSlot = (int) overlay.views.size() % 6;
        view.cableIndex = (int) overlay.views.size() - 1;
        view.label = "OUT m" + juce::String (sourceModule) + " -> IN m" + juce::String (destModule) + "." + juce::String (destPort);
        return view;
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202024));
        overlay.paintEntireComponent (g, true);
        return image;
    }

    /** Eight cables from eight outputs into one input at (500, 400). */
    void eightIntoOneInput()
    {
        for (int i = 0; i < 8; ++i)
            add ({ 100.0f + 40.0f * (float) i, 100.0f }, { 500.0f, 400.0f - 3.0f * (float) i }, 1 + i, 0, 20, 0);
    }

    /** A cable in the hand from start to end, drawn in the colour of a new control voltage. */
    void drag (juce::Point<float> start, juce::Point<float> end)
    {
        overlay.dragging = true;
        overlay.dragStart = start;
        overlay.dragEnd = end;
        overlay.dragColour = juce::Colour (0xffcf8a3b);
    }

    std::vector<talvor::CableView> viewsCopy() const { return overlay.views; }
};

/** The graph's telemetry, written by a test instead of the audio thread. */
struct FakeTelemetry
{
    std::unique_ptr<talvor::CableTelemetry> values = std::make_unique<talvor::CableTelemetry>();

    talvor::CableTelemetry& operator*() { return *values; }
};

inline talvor::CableView viewAt (int cableIndex)
{
    talvor::CableView view;
    view.cableIndex = cableIndex;
    view.start = { 100.0f, 100.0f };
    view.end = { 400.0f, 160.0f };
    return view;
}

/** The areas as one rectangle list, and the pixels its rectangles hold. */
inline juce::RectangleList<int> asList (const std::vector<juce::Rectangle<int>>& rectangles)
{
    juce::RectangleList<int> list;
    for (const auto& r : rectangles)
        list.add (r);
    return list;
}

inline int64_t pixelsIn (const juce::RectangleList<int>& area)
{
    int64_t pixels = 0;
    for (const auto& r : area)
        pixels += (int64_t) r.getWidth() * r.getHeight();
    return pixels;
}
} // namespace marrowind::test
