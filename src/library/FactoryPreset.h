#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** One cable of a factory entry, by module key and port index. */
struct PresetCable
{
    juce::String sourceKey;
    juce::String destinationKey;
    int sourcePort = 0;
    int destinationPort = 0;
};

/** One racked module of a factory entry: its key and first rack space. */
struct PresetModule
{
    juce::String moduleKey;
    int rackPosition = 0;
};

/** One entry of the factory catalogue. */
struct FactoryPreset
{
    using ParamList = std::vector<std::pair<juce::String, float>>;

    FactoryPreset() = default;

    /** An entry of a category and base layout; the group's pairs first, then the entry's own,
        so the entry's own values win. */
    FactoryPreset (juce::String category, juce::String name, int baseLayout,
                   const ParamList& firstPairs, const ParamList& secondPairs);

    /** The value of the last pair for id, or fallback when there is none. */
    float paramValue (const juce::String& id, float fallback) const;

    /** True when the entry makes no sound without a player (MIDI or the Contact Plate). */
    bool needsPlayer() const;

    juce::String name;
    juce::String category;
    int baseLayout = 0;
    std::vector<PresetCable> cables;
    std::vector<PresetModule> modules;
    int rackSize = 0;
    juce::String description;
    float tempo = 0.0f;
    int panelFinish = 4;
    int cableColourSet = 5;
    ParamList params;
};

/** The factory catalogue in program order, built once on first use and never changed. */
const std::vector<FactoryPreset>& factoryPresets();
