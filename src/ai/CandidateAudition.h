#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

class TalvorProcessor;

namespace talvor
{

/** What an audition of a candidate patch found: 24 seconds of its stereo output at
    48 kHz, the loudest sample, the RMS over both channels, and the verdict ("" when the
    audio passed). The buffer moves with the result. */
struct AuditionResult
{
    juce::AudioBuffer<float> audio;
    double peak = 0.0;
    double rms = 0.0;
    juce::String message;
};

/** The audition's fixed figures. */
namespace AuditionSpec
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numSamples = 1152000;                // 24 seconds
constexpr int numBlocks = numSamples / blockSize;  // 2250
constexpr double tooLoudPeak = 0.99;
constexpr double tooLoudRms = 0.32;
constexpr double tooQuietRms = 0.001;
} // namespace AuditionSpec

/** Renders 24 seconds of the candidate off-line (prepared for 48 kHz and 512-sample
    blocks) and judges the audio: invalid samples, too loud, or not enough sound. With
    midiRequired the first block carries one held note (channel 1, note 60, velocity 88).
    The cancel test (may be empty) is asked before every block. Runs on the calling
    thread and touches only the candidate; the preview starts cleared, so a render that
    stops early leaves silence, never stale memory, after the stopping point. */
AuditionResult auditionCandidate (TalvorProcessor& candidate, bool midiRequired, const std::function<bool()>& cancelTest);

} // namespace talvor
