#pragma once

#include "engine/TalvorProcessor.h"

#include <memory>
#include <vector>

namespace marrowind::test
{

/** Drives a whole processor offline the way a patch would: cables between module
    keys, parameter values, MIDI at absolute sample positions, then N samples of audio. */
class RenderHarness
{
public:
    explicit RenderHarness (double sampleRate = 48000.0, int blockSize = 512);
    ~RenderHarness();

    TalvorProcessor& processor() noexcept { return *proc; }
    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }

    /** Removes every cable (the processor starts with the default patch). */
    void clearCables();

    /** Cables an output of one module to an input of another, by module key. */
    bool connect (const juce::String& sourceKey, int sourcePort, const juce::String& destKey, int destPort);

    /** Sets a parameter to a real value (snapped to its range, as a knob would). */
    void setParameter (const juce::String& id, float realValue);

    /** Puts a module in the rack so it runs even without cables. */
    void activate (const juce::String& moduleKey);

    /** Queues a MIDI message at an absolute sample position from the start of rendering. */
    void addMidi (const juce::MidiMessage& message, int64_t samplePosition);

    struct Stereo
    {
        std::vector<float> left, right;
    };

    /** Renders numSamples through processBlock and returns the device output. */
    Stereo render (int numSamples);

    /** Renders numSamples and returns what one module output carried in that time. */
    std::vector<float> renderOutput (const juce::String& moduleKey, int outputPort, int numSamples);

    talvor::Module& module (const juce::String& moduleKey);

private:
    void renderBlocks (int numSamples, const std::function<void (int start, int n)>& afterBlock, Stereo* out);

    std::unique_ptr<TalvorProcessor> proc;
    double rate;
    int block;
    int64_t position = 0;
    std::vector<std::pair<int64_t, juce::MidiMessage>> pendingMidi;
};

//==============================================================================
// Probes on rendered signals.
float peak (const std::vector<float>& x, size_t start = 0);
float rms (const std::vector<float>& x, size_t start = 0);

/** Amplitude (peak, not RMS) of the component at hz, by a Hann-windowed single-bin DFT. */
double amplitudeAt (const std::vector<float>& x, double sampleRate, double hz, size_t start = 0);

/** Frequency of the strongest spectral peak between lo and hi Hz, refined between bins. */
double strongestFrequency (const std::vector<float>& x, double sampleRate, double lo = 20.0, double hi = 20000.0, size_t start = 0);

/** The lowest spectral peak within thresholdDb of the strongest one: the fundamental of a
    harmonic tone whose fundamental is not necessarily its loudest partial. */
double fundamentalFrequency (const std::vector<float>& x, double sampleRate, double thresholdDb = -20.0, size_t start = 0);

/** First sample whose magnitude reaches threshold, or -1. */
int64_t onsetIndex (const std::vector<float>& x, float threshold, size_t start = 0);

/** Magnitude spectrum (amplitude per bin, Hann window, 2^order points from start). */
std::vector<double> magnitudeSpectrum (const std::vector<float>& x, int order, size_t start = 0);

inline double toDb (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, 1.0e-12)); }

} // namespace marrowind::test
