#pragma once

#include "engine/TalvorProcessor.h"

#include <cstdint>
#include <utility>
#include <vector>

/** The preset computer's Morpher: a 30 Hz message-thread timer that watches the first
    preset computer ("prgA") for slot requests (its clock, its ADV gate or a MIDI program
    change), loads the patch the requested slot names, and glides every float knob of the
    rack from where it was to where the new patch puts it over the computer's MORPH time.

    A slot with no source yet gets one drawn at random (a factory entry or a library patch)
    and keeps it. Loads and morph steps are never undoable edits; every undoable edit, undo
    and redo cancel a running morph and drop a pending request (TalvorProcessor::cancelMorph).
    The processor creates it and starts the timer; a processor built off the message thread
    has none. */
class TalvorProcessor::Morpher : public juce::Timer
{
public:
    explicit Morpher (TalvorProcessor& owner);
    ~Morpher() override;

    /** One tick: act on a new slot request, or take the running morph one step. */
    void timerCallback() override;

    /** Loads slot `slot` (clamped to 0..7): draws and stores a source when it has none,
        loads it, keeps the preset computers' own settings, and starts the morph when the
        first computer's MORPH time exceeds 0.02 s. */
    void loadSlot (int slot);

    /** The seed of the random source draw for a load count and a requested slot:
        loadCount x 40503 + slot x 977, wrapped to 32 bits and taken as signed. */
    static int64_t drawSeed (int loadCount, int slot) noexcept;

    /** Ticks per second. */
    static constexpr int ticksPerSecond = 30;

    using ParameterValue = std::pair<juce::RangedAudioParameter*, float>; // a float parameter, normalised

    TalvorProcessor* processor;
    std::vector<ParameterValue> starts;  // taken before a load
    std::vector<ParameterValue> targets; // taken after it, in the order of starts
    double elapsed = 0.0;                // seconds into the running morph
    double duration = 0.0;               // its length in seconds
    int seenSerial = 0;                  // the first computer's request count last acted on
    int loadCount = 0;                   // random source draws so far
    bool morphing = false;

private:
    JUCE_DECLARE_NON_COPYABLE (Morpher)
};

/** The patch file an "l:" slot source names, or none. Slot sources come with patch files
    and saved states written elsewhere, so only an absolute path to a plain ".k310k" file
    inside the library root is taken; anything else (a relative path, a device, a FIFO, a
    file outside the root or of another kind) gives an empty file. */
juce::File slotSourcePatchFile (const juce::String& path, const juce::File& libraryRoot);
