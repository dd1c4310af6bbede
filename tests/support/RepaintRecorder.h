#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace marrowind::test
{
/** Takes note of every area a component and its children ask to be repainted, as the
    window does. Set it as a component's cached image to see what a change repaints. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { whole = true; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
    bool whole = false;
};
} // namespace marrowind::test
