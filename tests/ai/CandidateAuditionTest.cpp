/*
 * Checks auditionCandidate against one shared scripted processor, whose per-sample signal function
 * each test sets, then reads back the verdict message, peak, RMS and the stereo preview buffer.
 * The cases pin the render shape: 48 kHz, 512-sample blocks, 2250 blocks and 1152000 frames. They
 * also cover the loud and quiet verdicts, stopping on NaN or infinity, the single held MIDI note
 * and cancellation between blocks. A last test runs the real TalvorProcessor and only checks that
 * its figures are finite and agree with whichever verdict it gets.
 */
#include "ai/CandidateAudition.h"
#include "ScriptedProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marrowind::test;
using namespace talvor;

namespace
{
// Expected verdict texts, compared by value with result.message; an empty message means the
// candidate passed.
const char* const tooLoud = "The candidate is too loud. Try asking for lower source and output levels.";
const char* const tooQuiet = "The candidate did not produce enough sound. Try asking for a self-playing patch with connected output.";
const char* const invalidAudio = "The candidate produced invalid audio.";

// Wrapping the position at 48000 keeps the float phase argument small over long renders; since
// exactly 440 whole cycles fit in 48000 samples, the wrap causes no jump in the waveform.
float sine (float amplitude, juce::int64 position)
{
    return amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * static_cast<float> (position % 48000) / 48000.0f);
}

/** One scripted processor for the suite. */
class Audition : public ::testing::Test
{
protected:
    // The processor lives for the whole suite, so the prepare checks at the end of
    // LoudnessVerdicts see the state the auditions left; SetUp resets only the scripted fields.
    static void SetUpTestSuite() { processor = new ScriptedProcessor(); }
    static void TearDownTestSuite() { delete processor; }

    // Restores silence, no block hook, no recorded MIDI and a zero block count; tests with several
    // sub-cases call it by hand between them because the processor is shared.
    void SetUp() override
    {
        processor->signal = [] (juce::int64, int) { return 0.0f; };
        processor->onBlock = nullptr;
        processor->midiSeen.clear();
        processor->blocksRendered = 0;
    }

    static ScriptedProcessor* processor;
};

ScriptedProcessor* Audition::processor = nullptr;
} // namespace

TEST_F (Audition, LoudnessVerdicts)
{
    struct Case
    {
        const char* what;
        std::function<float (juce::int64, int)> signal;
        const char* message;
        double peak, rms;
    };

    // The expectations bracket the loud limits: sine 0.4 (RMS about 0.283) passes, but a steady
    // 0.33 (RMS 0.33) does not, and a lone 1.0 sample is loud on peak alone. Its RMS,
    // sqrt(1/2304000), averages over both channels together, since 2304000 is 2 × 1152000. The
    // quiet sine has an RMS of about 0.0007, below the 0.001 floor the last test accepts.
    const Case cases[] = {
        { "sine 0.5", [] (juce::int64 p, int) { return sine (0.5f, p); }, tooLoud, 0.5, 0.5 / std::sqrt (2.0) },
        { "sine 0.4", [] (juce::int64 p, int) { return sine (0.4f, p); }, "", 0.4, 0.4 / std::sqrt (2.0) },
        { "silence", [] (juce::int64, int) { return 0.0f; }, tooQuiet, 0.0, 0.0 },
        { "one sample of 1.0", [] (juce::int64 p, int c) { return p == 100000 && c == 1 ? 1.0f : 0.0f; }, tooLoud, 1.0,
          std::sqrt (1.0 / 2304000.0) },
        { "steady 0.33", [] (juce::int64, int) { return 0.33f; }, tooLoud, 0.33, 0.33 },
        { "quiet sine 0.001", [] (juce::int64 p, int) { return sine (0.001f, p); }, tooQuiet, 0.001, 0.001 / std::sqrt (2.0) },
    };

    for (const auto& c : cases)
    {
        processor->signal = c.signal;
        // No MIDI and an empty cancel function, so the whole preview is rendered.
        const auto result = auditionCandidate (*processor, false, {});
        EXPECT_EQ (result.message, c.message) << c.what;
        EXPECT_NEAR (result.peak, c.peak, 1.0e-4) << c.what;
        EXPECT_NEAR (result.rms, c.rms, 1.0e-4) << c.what;
        EXPECT_EQ (result.audio.getNumChannels(), 2);
        // 1152000 frames is 2250 blocks of 512, or 24 seconds at 48 kHz.
        EXPECT_EQ (result.audio.getNumSamples(), 1152000);
    }

    // Checked once after the loop: the audition prepares the processor at 48 kHz with blocks of at
    // most 512 samples.
    EXPECT_EQ (processor->getPreparedSampleRate(), 48000.0);
    EXPECT_EQ (processor->getMaxBlockSize(), 512);
}

TEST_F (Audition, ThePreviewHoldsBothChannelsInOrder)
{
    // Opposite signs per channel and a ramp that repeats every 1000 samples make any channel swap
    // or sample offset show at the probed positions. These include both sides of the first block
    // boundary (511, 512) and the last frame.
    processor->signal = [] (juce::int64 p, int c) { return (c == 0 ? 1.0f : -1.0f) * static_cast<float> (p % 1000) * 1.0e-4f; };
    const auto result = auditionCandidate (*processor, false, {});
    EXPECT_EQ (result.message, "");
    EXPECT_EQ (processor->blocksRendered.load(), 2250);
    for (const int p : { 0, 1, 511, 512, 777777, 1151999 })
    {
        EXPECT_FLOAT_EQ (result.audio.getSample (0, p), static_cast<float> (p % 1000) * 1.0e-4f) << p;
        EXPECT_FLOAT_EQ (result.audio.getSample (1, p), -static_cast<float> (p % 1000) * 1.0e-4f) << p;
    }
}

TEST_F (Audition, AnInvalidSampleStopsAtOnceWithoutALoudnessVerdict)
{
    // The bad value sits on channel 1 three frames before the end, inside the final block, so all
    // 2250 blocks are still rendered.
    const juce::int64 last = 1152000 - 3;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SetUp();
        processor->signal = [last, bad] (juce::int64 p, int c) { return p == last && c == 1 ? bad : 2.0f; };
        const auto result = auditionCandidate (*processor, false, {});
        // Invalid audio wins over the loud verdict a constant 2.0 would get; the RMS is reported
        // as zero while the peak keeps the largest finite value seen.
        EXPECT_EQ (result.message, invalidAudio);
        EXPECT_EQ (result.rms, 0.0);
        EXPECT_EQ (result.peak, 2.0);
        EXPECT_EQ (processor->blocksRendered.load(), 2250);
        EXPECT_FLOAT_EQ (result.audio.getSample (1, static_cast<int> (last) - 1), 2.0f);
        EXPECT_EQ (result.audio.getSample (1, static_cast<int> (last)), 0.0f); // never the bad sample
    }
}

TEST_F (Audition, AMidiPatchGetsOneHeldNoteAtTheFirstSample)
{
    processor->signal = [] (juce::int64 p, int) { return sine (0.2f, p); };
    // A MIDI patch gets exactly one message: a note-on for note 60, velocity 88, on MIDI channel
    // 1, delivered in block 0 at sample offset 0.
    auditionCandidate (*processor, true, {});
    ASSERT_EQ (processor->midiSeen.size(), 1u);
    const auto& seen = processor->midiSeen.front();
    EXPECT_EQ (seen.block, 0);
    EXPECT_EQ (seen.sample, 0);
    EXPECT_TRUE (seen.message.isNoteOn());
    EXPECT_EQ (seen.message.getChannel(), 1);
    EXPECT_EQ (seen.message.getNoteNumber(), 60);
    EXPECT_EQ (seen.message.getVelocity(), 88);

    // Reset so that the non-MIDI audition's record starts empty.
    SetUp();
    auditionCandidate (*processor, false, {});
    EXPECT_TRUE (processor->midiSeen.empty());
}

TEST_F (Audition, ACancelEndsWithinOneBlockAndLeavesSilenceAfterIt)
{
    processor->signal = [] (juce::int64, int) { return 0.25f; };
    int asked = 0;
    // The cancel function is asked once before each block: the 101st call returns true, so 100
    // blocks (51200 frames) are rendered.
    const auto result = auditionCandidate (*processor, false, [&asked] { return ++asked > 100; });
    EXPECT_EQ (result.message, "Cancelled.");
    EXPECT_EQ (processor->blocksRendered.load(), 100);
    EXPECT_EQ (asked, 101);
    // After a cancel the RMS is zero while the peak of the rendered part is still reported.
    EXPECT_EQ (result.rms, 0.0);
    EXPECT_EQ (result.peak, 0.25);

    // Rendered up to the stop; the rest of the preview is cleared, not left undefined.
    EXPECT_EQ (result.audio.getSample (0, 100 * 512 - 1), 0.25f);
    EXPECT_EQ (result.audio.findMinMax (0, 100 * 512, 1152000 - 100 * 512), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (result.audio.findMinMax (1, 100 * 512, 1152000 - 100 * 512), juce::Range<float> (0.0f, 0.0f));

    // A cancel before the first block renders nothing.
    SetUp();
    EXPECT_EQ (auditionCandidate (*processor, false, [] { return true; }).message, "Cancelled.");
    EXPECT_EQ (processor->blocksRendered.load(), 0);
}

TEST (AuditionOfARealPatch, TheDefaultRackIsJudged)
{
    // The real engine, end to end: whatever the default rack plays, the verdict is one of
    // the four and the figures agree with it.
    TalvorProcessor processor;
    const auto result = auditionCandidate (processor, false, {});
    EXPECT_TRUE (std::isfinite (result.peak));
    EXPECT_TRUE (std::isfinite (result.rms));
    // Either a pass, whose figures must lie in the accepted range (peak at most 0.99, RMS at least
    // 0.001), or one of the three failure texts.
    if (result.message.isEmpty())
    {
        EXPECT_LE (result.peak, 0.99);
        EXPECT_GE (result.rms, 0.001);
    }
    else
    {
        EXPECT_TRUE (result.message == tooLoud || result.message == tooQuiet || result.message == invalidAudio) << result.message;
    }
}
