#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qova
{
/** One row of the library index: a factory preset, a saved patch file, an active
    favourite or an AI version. A plain value, copied freely. */
struct PatchEntry
{
    juce::String name;          // shown in the list
    juce::String collection;    // "Factory / <category>", "Saved / <folder>", "Favorites" or "AI Versions"
    int32_t factoryIndex = -1;  // catalogue index; -1 for every entry backed by a file
    juce::File file;            // the patch file; empty for a factory entry
    juce::String description;   // preset description, favourite note, or AI version summary and time
    juce::String playMode;      // factory entries: "Play MIDI or the Contact Plate" or "Self-playing"
    juce::String moduleWords;   // factory entries: module names for the search
    bool isFavorite = false;
    bool isFactoryCandidate = false;
    bool isAiVersion = false;

    /** The name of this entry across runs: "factory:" and the catalogue index for a
        factory entry, else the file's full path. Compared character for character. */
    juce::String reference() const
    {
        return factoryIndex >= 0 ? "factory:" + juce::String (factoryIndex) : file.getFullPathName();
    }
};
} // namespace qova
