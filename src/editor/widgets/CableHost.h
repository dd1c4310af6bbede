#pragma once

#include <juce_graphics/juce_graphics.h>

namespace talvor
{
class Jack;

/** What a jack asks of the editor: it owns no cables, it only reports presses.

    A jack's right-button press calls removeJackCable, any other press startCableDrag;
    every drag calls moveCableDrag and the release endCableDrag (not after a right
    press). Positions are integer screen coordinates. Panels only pass the host on to
    the jacks they create. */
class CableHost
{
public:
    virtual ~CableHost() = default;

    /** Whether dragging a cable shows the IN/OUT labels and suggested destinations. */
    virtual bool patchHintsEnabled() { return true; }

    virtual void startCableDrag (Jack& jack) = 0;
    virtual void moveCableDrag (juce::Point<int> screenPosition) = 0;
    virtual void endCableDrag (juce::Point<int> screenPosition) = 0;
    virtual void removeJackCable (Jack& jack) = 0;
};
} // namespace talvor
