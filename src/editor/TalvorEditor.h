#pragma once

#include "engine/TalvorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor window's content. For now a small placeholder that names the
    program; the rack, toolbar and drawers are built on top of it. */
class TalvorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TalvorEditor (TalvorProcessor& processor);
    ~TalvorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    TalvorProcessor& talvorProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalvorEditor)
};
