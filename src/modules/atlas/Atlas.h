#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

#include <memory>

namespace talvor
{

struct AtlasVoice;

/** Macro oscillator: one voice sounding as any of 47 models.

    A thin floating-point shell around AtlasVoice, the integer engine that renders at a
    fixed 96 kHz and resamples to the host rate. Note and model come from the knobs and
    CVs; a trigger above 1 V restarts the oscillators and strikes the excited models. */
class Atlas : public Module
{
public:
    Atlas (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Atlas() override;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** The voice, for tests and benchmarks that look inside the engine. */
    AtlasVoice& getVoice() noexcept { return *voice; }

private:
    std::unique_ptr<AtlasVoice> voice;

    std::atomic<float>* coarse = nullptr;
    std::atomic<float>* fine = nullptr;
    std::atomic<float>* transpose = nullptr;
    std::atomic<float>* timbre = nullptr;
    std::atomic<float>* colour = nullptr;
    std::atomic<float>* model = nullptr;
    std::atomic<float>* fm = nullptr;
    std::atomic<float>* timbreCv = nullptr;
    std::atomic<float>* colourCv = nullptr;
    std::atomic<float>* level = nullptr;

    bool previousTriggerHigh = false;
    DcBlocker dcBlocker;
};

} // namespace talvor
