#pragma once

#include "panels/PanelBase.h"

#include <memory>
#include <vector>

namespace talvor
{
class CableHost;
class Jack;
class Module;

/** Stand-in panel for a module type whose own panel class has not been written yet: the
    module's title and one jack per port of the module's real port list, inputs first, so
    every module can be racked and patched. Each panel class replaces it for its type. */
class StandInModulePanel : public PanelBase
{
public:
    StandInModulePanel (CableHost& host, int moduleIndex, const Module& module, const juce::String& title,
                        const juce::String& subtitle, const juce::String& instanceLabel);
    ~StandInModulePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    std::vector<std::unique_ptr<Jack>> inputJacks, outputJacks;

private:
    /** Lays one group of jacks out in rows inside a frame from `top`; returns the top of
        the next group. */
    int placeJacks (std::vector<std::unique_ptr<Jack>>& group, juce::Rectangle<int>& frame, int top, int rowPitch);

    juce::Rectangle<int> inputsFrame, outputsFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInModulePanel)
};
} // namespace talvor
