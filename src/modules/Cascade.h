#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Two four-pole zero-delay ladder filters (sections A and B) running at twice the sample
    rate, with input drive, resonance, a signed cutoff CV amount and low-pass, band-pass,
    high-pass and notch responses. */
class Cascade : public Module
{
public:
    Cascade (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    enum Mode : int
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2,
        notch = 3
    };

private:
    struct Section
    {
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
        float smoothedG = 0.1f, targetG = 0.1f; // one-pole gain G = g / (1 + g)
        float smoothedK = 0.0f, targetK = 0.0f; // resonance feedback
        float drive = 1.0f, makeup = 1.0f;
        float smoothing = 0.001f;
        double oversampledRate = 96000.0;
        int mode = lowPass;
        HalfBandFilter halfBand;
        std::atomic<float>* cutoff = nullptr;
        std::atomic<float>* resonance = nullptr;
        std::atomic<float>* driveParam = nullptr;
        std::atomic<float>* modeParam = nullptr;
        std::atomic<float>* cvAmount = nullptr;
        std::atomic<float>* level = nullptr;
        float lastCutoff = -1.0f, lastResonance = -1.0f, lastDrive = -1.0f;
        float previousInput = 0.0f;
        int lastMode = -1;
    };

    void renderSection (size_t index, int n) noexcept;

    std::array<Section, 2> sections {};
};

} // namespace talvor
