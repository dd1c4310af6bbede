#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/*  Placeholder for the built-in module preset tables while they are being built: a roll
    finds no presets to draw from. Replaced by the tables' own accessor when they land.
*/

struct GeneratorPresetPlaceholder
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

inline const std::vector<GeneratorPresetPlaceholder>& presetsForRoll (const juce::String&)
{
    static const std::vector<GeneratorPresetPlaceholder> none;
    return none;
}
