/*
 * Renders the candidate block by block into a cleared stereo buffer, copying each sample and
 * tracking the peak and the sum of squares. It stops early on a cancel or a non-finite sample. At
 * the end it judges the RMS and peak against the fixed thresholds.
 */
#include "ai/CandidateAudition.h"

#include "engine/TalvorProcessor.h"

#include <cmath>

namespace talvor
{

AuditionResult auditionCandidate (TalvorProcessor& candidate, bool midiRequired, const std::function<bool()>& cancelTest)
{
    using namespace AuditionSpec;

    AuditionResult result;
    result.audio.setSize (2, numSamples);
    result.audio.clear();

    candidate.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64);

    double peak = 0.0;
    double sumOfSquares = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // On a cancel, the peak found so far is kept and the RMS stays at 0.
        if (cancelTest && cancelTest())
        {
            result.message = "Cancelled.";
            result.peak = peak;
            return result;
        }

        // midi is cleared after every block, so the note-on is sent once and never a note-off.
        if (b == 0 && midiRequired)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (88)), 0);

        block.clear();
        candidate.processBlock (block, midi);
        midi.clear();

        const int p = b * blockSize;
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* in = block.getReadPointer (channel);
            float* out = result.audio.getWritePointer (channel, p);

            for (int i = 0; i < blockSize; ++i)
            {
                const float x = in[i];
                // The first NaN or infinity ends the render; the rest of the buffer stays silent.
                if (! std::isfinite (x))
                {
                    result.message = "The candidate produced invalid audio.";
                    result.peak = peak;
                    return result;
                }

                peak = juce::jmax (peak, static_cast<double> (std::abs (x)));
                out[i] = x;
                sumOfSquares += static_cast<double> (x * x);
            }
        }
    }

    result.peak = peak;
    // Both channels count: the sum is divided by 2 × 1,152,000 samples.
    result.rms = std::sqrt (sumOfSquares / (2.0 * numSamples));

    // Loudness is checked first, so a patch with a high peak is called too loud even when its RMS
    // is tiny.
    if (result.peak > tooLoudPeak || result.rms > tooLoudRms)
        result.message = "The candidate is too loud. Try asking for lower source and output levels.";
    else if (result.rms < tooQuietRms)
        result.message = "The candidate did not produce enough sound. Try asking for a self-playing patch with connected output.";

    return result;
}

} // namespace talvor
