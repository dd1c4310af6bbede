#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Sixteen-band filter bank and vocoder. The carrier runs through sixteen band-passes;
    each band's gain blends its knob with the envelope of the same band of the analysis
    ("mod") input, weighted by a tilt from low to high. Odd bands, even bands and their
    mean leave on three outputs. While it and its inputs are silent the module sleeps. */
class Spectra : public Module
{
public:
    static constexpr int numBands = 16;

    Spectra (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    std::array<std::atomic<float>, numBands> bandMeters {};

    /** Band centre frequencies in Hz, band 1 to band 16. */
    static constexpr std::array<float, numBands> bandCentres { 35.0f,   50.0f,   75.0f,   110.0f,  160.0f,  235.0f,
                                                                350.0f,  500.0f,  750.0f,  1100.0f, 1600.0f, 2350.0f,
                                                                3500.0f, 5000.0f, 7500.0f, 11000.0f };

private:
    using Bands = std::array<float, numBands>;

    bool isAsleep (int n) const noexcept;
    void clearStatesIfNotFinite() noexcept;

    // Kept as one array per field so the per-band loops run over contiguous floats.
    Bands carrierS1 {}, carrierS2 {};
    Bands analysisS1 {}, analysisS2 {}, envelope {};
    Bands centres {};
    float attack = 0.01f, release = 0.001f;

    std::array<std::atomic<float>*, numBands> bandParams {};
    std::atomic<float>* qParam = nullptr;
    std::atomic<float>* responseParam = nullptr;
    std::atomic<float>* tiltParam = nullptr;
    std::atomic<float>* levelParam = nullptr;
};

} // namespace talvor
