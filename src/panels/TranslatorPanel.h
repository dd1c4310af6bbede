#pragma once

#include "panels/PanelBase.h"

#include <memory>
#include <vector>

namespace talvor
{
class CableHost;
class Jack;
class Led;

/** The MIDI and OSC translator ("midi"): ten jacks from the devices, ten to them, and a
    light that follows the received note's gate. No knobs; keeps the maker plate. */
class TranslatorPanel : public PanelBase
{
public:
    TranslatorPanel (CableHost& cableHost, int moduleIndex);
    ~TranslatorPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** The ten outputs first (positions 0..9), then the ten inputs (10..19). */
    std::vector<std::unique_ptr<Jack>> jacks;
    std::unique_ptr<Led> gateLight;

    static constexpr int numOutputs = 10;
    static constexpr int numInputs = 10;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TranslatorPanel)
};
} // namespace talvor
