#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

namespace talvor
{

/** Stereo delay: two lines with free or tempo-synchronised times that glide over 80 ms,
    read positions modulated in quadrature, cross-feed or ping-pong feedback through
    damping and a 55 Hz high-pass, and soft saturation on the way into the lines. */
class TimeRift : public Module
{
public:
    TimeRift (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** The times (seconds) that the knobs or the tempo and divisions ask for now. */
    std::pair<float, float> requestedTimes() const noexcept;

    static constexpr double lineSeconds = 3.0;
    static constexpr float shortestTime = 0.005f, longestTime = 2.6f;

    /** Tempo in BPM, stored by the processor before each block; 0 when there is none. */
    std::atomic<double> tempoSlot { 0.0 };
    std::atomic<float> meterA { 0.0f }, meterB { 0.0f };

private:
    DelayLine lineA, lineB;
    // The glide runs in double: in float its steps round away once they fall below half
    // an ulp of the time, leaving it up to 0.5 ms (at 2.6 s) short of the target.
    double smoothedTimeA = 0.3, smoothedTimeB = 0.4;
    double timeSmoothing = 0.001;
    float dampA = 0.0f, dampB = 0.0f, highpassA = 0.0f, highpassB = 0.0f;
    float lfoPhase = 0.0f;

    std::atomic<float>* timeA = nullptr;
    std::atomic<float>* timeB = nullptr;
    std::atomic<float>* feedback = nullptr;
    std::atomic<float>* crossFeed = nullptr;
    std::atomic<float>* damp = nullptr;
    std::atomic<float>* modRate = nullptr;
    std::atomic<float>* modDepth = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* sync = nullptr;
    std::atomic<float>* divisionA = nullptr;
    std::atomic<float>* divisionB = nullptr;
    std::atomic<float>* tempo = nullptr;
    std::atomic<float>* pingPong = nullptr;
};

} // namespace talvor
