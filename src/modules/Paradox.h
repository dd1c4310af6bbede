#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Twisted dual oscillator built on eight wave tables.

    A sine carrier, stretched by the warp control, reads two tables that the morph
    control crossfades; a modulation oscillator can bend the carrier's pitch, warp and
    morph, follow its pitch, be synced to it and serve as a second voice. The main voice
    runs at twice the sample rate and is decimated and DC-blocked. */
class Paradox : public Module
{
public:
    Paradox (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    static constexpr int tableSize = 1024;
    static constexpr int numTables = 8;
    static constexpr int firstMemoryTable = 5; // "Memory A" to "Memory C" are scanned, not modulated

    using Table = std::array<float, tableSize>;

    /** The eight tables, built once by rule and shared by every instance. */
    static const std::array<Table, numTables>& tables();

    /** Linear read at a position in table samples; any position wraps into the table. */
    static float readTable (const Table& table, float position) noexcept;

private:
    const std::array<Table, numTables>& waveTables;

    std::atomic<float>* coarse = nullptr;
    std::atomic<float>* fine = nullptr;
    std::atomic<float>* transpose = nullptr;
    std::atomic<float>* warp = nullptr;
    std::atomic<float>* morph = nullptr;
    std::atomic<float>* tableA = nullptr;
    std::atomic<float>* tableB = nullptr;
    std::atomic<float>* modFrequency = nullptr;
    std::atomic<float>* modWave = nullptr;
    std::atomic<float>* range = nullptr;
    std::atomic<float>* track = nullptr;
    std::atomic<float>* syncMode = nullptr;
    std::atomic<float>* index = nullptr;
    std::atomic<float>* pitchMod = nullptr;
    std::atomic<float>* warpMod = nullptr;
    std::atomic<float>* morphMod = nullptr;
    std::atomic<float>* fm = nullptr;
    std::atomic<float>* modFm = nullptr;
    std::atomic<float>* level = nullptr;

    float mainPhase = 0.0f;
    float modPhase = 0.0f;
    DcBlocker dcBlocker;
    bool syncHigh = false;
    HalfBandFilter halfBand;
};

} // namespace talvor
