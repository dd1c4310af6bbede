/*
 * Timing and pitch tests for two sequencer modules, FlightPath and Orbit. Most tests render
 * through a RenderHarness and turn one output port into pulses with pulsesIn. Others construct a
 * module on the harness's parameter state and fill its input buffers block by block. Expected
 * positions are worked from 48 kHz and the rate in Hz, a period being 48000 / rate samples, and
 * setExact pins rates so those periods come out as whole samples.
 */
#include "modules/FlightPath.h"
#include "modules/Orbit.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using marrowind::test::RenderHarness;
using namespace talvor;

namespace
{
struct Pulse
{
    // Sample index where the signal rises above 5 V, and how many samples it stays there.
    int start, length;
};

std::vector<Pulse> pulsesIn (const std::vector<float>& x)
{
    std::vector<Pulse> pulses;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] > 5.0f && (i == 0 || x[i - 1] <= 5.0f))
        {
            size_t end = i;
            while (end < x.size() && x[end] > 5.0f)
                ++end;
            pulses.push_back ({ static_cast<int> (i), static_cast<int> (end - i) });
        }
    return pulses;
}

/** Sets a parameter through its host interface, then pins its raw value exactly, so
    timing tests see 2 Hz rather than the nearest value the knob's skew round-trips to. */
void setExact (RenderHarness& h, const juce::String& id, float value)
{
    h.setParameter (id, value);
    h.processor().getParameterState().getRawParameterValue (id)->store (value);
}

/** Runs a module on its own, block by block, and collects one output. */
template <typename ModuleType>
std::vector<float> collect (ModuleType& module, int output, int numSamples, int block = 512)
{
    std::vector<float> result;
    for (int done = 0; done < numSamples; done += block)
    {
        // The final block is shortened so exactly numSamples are collected, and only the first n
        // samples of the buffer are new.
        const int n = std::min (block, numSamples - done);
        module.process (n);
        const auto& b = module.outputs[static_cast<size_t> (output)].buffer;
        result.insert (result.end(), b.begin(), b.begin() + n);
    }
    return result;
}
} // namespace

//==============================================================================

TEST (FlightPath, TwoHertzWithGate50PulsesEvery24000SamplesHalfAPeriodLong)
{
    RenderHarness h;
    h.activate ("seq");
    setExact (h, "seqA.rate", 2.0f);
    setExact (h, "seqA.gate", 50.0f);
    setExact (h, "seqA.run", 1.0f);

    // 100000 samples at a 24000-sample period hold pulse starts at 0, 24000, 48000, 72000 and
    // 96000.
    const auto pulses = pulsesIn (h.renderOutput ("seq", 1, 100000));
    ASSERT_EQ (pulses.size(), 5u);
    for (size_t k = 0; k < pulses.size(); ++k)
    {
        // After preparing, the first sample ticks to step 0 at once.
        EXPECT_EQ (pulses[k].start, static_cast<int> (k) * 24000) << k;
        // The last pulse runs past the end of the render, so only full pulses have their
        // 12000-sample length checked.
        if (k + 1 < pulses.size())
            EXPECT_EQ (pulses[k].length, 12000) << k;
    }
}

TEST (FlightPath, GateZeroGivesFiveMillisecondPulsesStartingOnePeriodLater)
{
    RenderHarness h;
    h.activate ("seq");
    setExact (h, "seqB.rate", 2.0f);
    setExact (h, "seqB.gate", 0.0f);
    setExact (h, "seqB.run", 1.0f);

    auto& seq = dynamic_cast<FlightPath&> (h.module ("seq"));
    // Output 3 carries the second voice's pulses. 60000 samples see ticks at 24000 and 48000, each
    // 240 samples (5 ms) long, and two ticks leave that voice on step 2.
    const auto pulses = pulsesIn (h.renderOutput ("seq", 3, 60000));
    ASSERT_EQ (pulses.size(), 2u);
    EXPECT_EQ (pulses[0].start, 24000);
    EXPECT_EQ (pulses[0].length, 240);
    EXPECT_EQ (pulses[1].start, 48000);
    EXPECT_EQ (seq.currentStepB.load(), 2);
}

TEST (FlightPath, QuantiserMapsStepValuesOntoThreeOctavesOfTheScale)
{
    const struct
    {
        int scale; // row of the scale table
        int root;
        float value;
        // The cases fit 1.2 V an octave and 0.1 V a semitone: value 0 on MINOR is one octave down
        // at -1.2 V, and MAJOR on D lifts that by two semitones to -1.0 V.
        float volts;
    } cases[] = {
        { 2, 0, 0.0f, -1.2f }, // MINOR, C
        { 2, 0, 5.0f, 0.5f },
        { 2, 0, 10.0f, 2.2f },
        { 1, 0, 0.0f, -1.2f }, // MAJOR
        { 1, 0, 10.0f, 2.3f },
        { 0, 0, 5.0f, 0.6f },  // CHROMATIC: N = 18 -> 6 + 12 - 12
        { 1, 2, 0.0f, -1.0f }, // MAJOR on D
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (quantisedStepVoltage (c.value, c.scale, static_cast<float> (c.root)), c.volts, 1e-5f)
            << "scale " << c.scale << " value " << c.value;

        RenderHarness h;
        h.activate ("seq");
        // With one step, the CV output has settled on that step's voltage by sample 511, and it
        // must agree with the free function.
        h.setParameter ("seqA.steps", 1.0f);
        h.setParameter ("seqA.scale", static_cast<float> (c.scale));
        h.setParameter ("seqA.root", static_cast<float> (c.root));
        h.setParameter ("seqA.s1", c.value);
        h.setParameter ("seqA.gate", 50.0f);
        h.setParameter ("seqA.run", 1.0f);
        const auto cv = h.renderOutput ("seq", 0, 512);
        EXPECT_NEAR (cv[511], c.volts, 1e-5f) << "scale " << c.scale << " value " << c.value;
    }
}

TEST (FlightPath, UnquantisedStepsGlideAndDisabledStepsHold)
{
    RenderHarness h;
    h.activate ("seq");
    setExact (h, "seqA.rate", 10.0f); // 4800 samples a step
    setExact (h, "seqA.gate", 50.0f);
    setExact (h, "seqA.run", 1.0f);
    // With quant at 0, step values go straight out as volts; step 2 is switched off through play2.
    h.setParameter ("seqA.quant", 0.0f);
    h.setParameter ("seqA.steps", 3.0f);
    h.setParameter ("seqA.s1", 2.0f);
    h.setParameter ("seqA.s2", 8.0f);
    h.setParameter ("seqA.s3", 5.0f);
    h.setParameter ("seqA.play2", 0.0f);

    auto& seq = h.module ("seq");
    std::vector<float> cv, pulse;
    // 30 blocks of 512 make 15360 samples, enough to come back to step 1 at 14400.
    for (int b = 0; b < 30; ++b)
    {
        h.render (512);
        cv.insert (cv.end(), seq.outputs[0].buffer.begin(), seq.outputs[0].buffer.begin() + 512);
        pulse.insert (pulse.end(), seq.outputs[1].buffer.begin(), seq.outputs[1].buffer.begin() + 512);
    }

    EXPECT_FLOAT_EQ (cv[100], 2.0f);     // step 1, no glide
    EXPECT_FLOAT_EQ (cv[4800 + 100], 2.0f); // step 2 is off: the voltage holds
    EXPECT_FLOAT_EQ (cv[9600 + 100], 5.0f); // step 3
    EXPECT_FLOAT_EQ (cv[14400 + 100], 2.0f); // back to step 1

    const auto pulses = pulsesIn (pulse);
    ASSERT_GE (pulses.size(), 2u);
    EXPECT_EQ (pulses[0].start, 0);
    EXPECT_EQ (pulses[1].start, 9600); // no pulse for the disabled step
}

TEST (FlightPath, OneStepStaysOnStepZero)
{
    RenderHarness h;
    h.activate ("seq");
    setExact (h, "seqA.rate", 20.0f);
    h.setParameter ("seqA.steps", 1.0f);
    h.setParameter ("seqA.run", 1.0f);
    auto& seq = dynamic_cast<FlightPath&> (h.module ("seq"));

    // Ticks fall at 2400, 4800, 7200 and 9600; a tick at 12000 would be past the last rendered
    // sample.
    const auto pulses = pulsesIn (h.renderOutput ("seq", 1, 12000));
    EXPECT_EQ (pulses.size(), 4u); // 2400 samples a step, the first tick one period in
    EXPECT_EQ (seq.currentStepA.load(), 0);
}

TEST (FlightPath, ExternalClockUsesTheMeasuredIntervalFromTheSecondEdge)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    setExact (h, "seq3A.gate", 50.0f);
    setExact (h, "seq3A.rate", 2.0f); // internal period 24000 samples, but not running

    // A separate instance with 4000-sample blocks and a hand-written clock input. Run is never
    // set, so only clock edges advance it.
    FlightPath seq (state, "seq3");
    seq.prepare (48000.0, 4000);

    std::vector<float> pulse;
    for (int b = 0; b < 3; ++b)
    {
        auto& clock = seq.inputs[0].buffer;
        std::fill (clock.begin(), clock.end(), 0.0f);
        // Sample 0 of each block is a 10 V spike, giving an edge every 4000 samples.
        clock[0] = 10.0f; // an edge every 4000 samples
        seq.process (4000);
        pulse.insert (pulse.end(), seq.outputs[1].buffer.begin(), seq.outputs[1].buffer.end());
    }

    // The first edge knows no interval yet: half the internal period would span the
    // whole run; from the second edge on the pulse is half the measured 4000 samples.
    EXPECT_EQ (pulse[3999], 10.0f);
    // Dropping the first block puts the second edge at index 0, with its 2000-sample pulse; the
    // third edge's pulse follows at 4000.
    const auto pulses = pulsesIn (std::vector<float> (pulse.begin() + 4000, pulse.end()));
    ASSERT_EQ (pulses.size(), 2u);
    EXPECT_EQ (pulses[0].length, 2000);
    EXPECT_EQ (pulses[1].start, 4000);
    EXPECT_EQ (seq.currentStepA.load(), 3);
}

TEST (FlightPath, RestartRequestReturnsToStepZero)
{
    RenderHarness h;
    h.activate ("seq");
    setExact (h, "seqA.rate", 20.0f);
    setExact (h, "seqA.gate", 50.0f);
    h.setParameter ("seqA.run", 1.0f);
    auto& seq = dynamic_cast<FlightPath&> (h.module ("seq"));

    // At 2400 samples a step, 10000 samples end on step 4.
    h.render (10000);
    EXPECT_EQ (seq.currentStepA.load(), 4);

    // The next render consumes the flag and starts over, with a pulse at sample 0.
    seq.restartRequest.store (true);
    const auto pulses = pulsesIn (h.renderOutput ("seq", 1, 512));
    EXPECT_FALSE (seq.restartRequest.load());
    EXPECT_EQ (seq.currentStepA.load(), 0);
    ASSERT_EQ (pulses.size(), 1u);
    EXPECT_EQ (pulses[0].start, 0);
}

//==============================================================================

TEST (Orbit, RateCvDoublesPerOctaveAndIsHeldAt100Hz)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    setExact (h, "rotB.rate", 1.0f);
    setExact (h, "rotB.gate", 50.0f);
    setExact (h, "rotB.run", 1.0f);

    const struct
    {
        float cv;
        // Samples between pulses. 1.2 V of CV halves the 48000-sample period and -1.2 V doubles
        // it. 10 V would ask for 2^(10/1.2), about 322 Hz, but the rate is held at 100 Hz, which
        // is 480 samples.
        int period;
    } cases[] = { { 0.0f, 48000 }, { 1.2f, 24000 }, { -1.2f, 96000 }, { 10.0f, 480 } };

    for (const auto& c : cases)
    {
        Orbit orbit (state, "rotB");
        orbit.prepare (48000.0, 512);
        std::vector<float> pulse;
        for (int done = 0; done < 200000; done += 512)
        {
            // The rate CV is refilled before each block, so every sample carries it.
            std::fill (orbit.inputs[1].buffer.begin(), orbit.inputs[1].buffer.end(), c.cv);
            orbit.process (512);
            pulse.insert (pulse.end(), orbit.outputs[1].buffer.begin(), orbit.outputs[1].buffer.end());
        }
        const auto pulses = pulsesIn (pulse);
        ASSERT_GE (pulses.size(), 3u) << c.cv;
        EXPECT_EQ (pulses[1].start - pulses[0].start, c.period) << c.cv;
        EXPECT_EQ (pulses[2].start - pulses[1].start, c.period) << c.cv;
    }
}

TEST (Orbit, StagesCvShrinksTheCycleAndWrapsAtOnce)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    setExact (h, "rotC.rate", 30.0f); // 1600 samples a stage
    h.setParameter ("rotC.steps", 8.0f);
    h.setParameter ("rotC.run", 1.0f);

    Orbit orbit (state, "rotC");
    orbit.prepare (48000.0, 512);
    collect (orbit, 1, 6 * 1600 + 100); // six ticks: stage 6
    EXPECT_EQ (orbit.currentStage.load(), 6);

    // -5 V on "stages" leaves three stages: stage 6 wraps to 0 straight away.
    std::fill (orbit.inputs[3].buffer.begin(), orbit.inputs[3].buffer.end(), -5.0f);
    // A single sample is enough for the wrap to show.
    orbit.process (1);
    EXPECT_EQ (orbit.currentStage.load(), 0);

    // Forty more blocks must never reach a stage beyond the three that are left.
    for (int b = 0; b < 40; ++b)
    {
        orbit.process (512);
        EXPECT_LT (orbit.currentStage.load(), 3) << b;
    }
}

TEST (Orbit, GlideCvLengthensTheGlide)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    h.setParameter ("rotD.steps", 1.0f);
    h.setParameter ("rotD.quant", 0.0f);
    h.setParameter ("rotD.s1", 10.0f);
    setExact (h, "rotD.gate", 50.0f);
    h.setParameter ("rotD.run", 1.0f);

    // No glide knob, +2 V of glide CV: 0.1 s, a time constant of 1200 samples.
    Orbit orbit (state, "rotD");
    // Preparing with 1200 makes one block span one time constant, so the glide from 0 toward 10 V
    // reaches 10 * (1 - e^-1), about 6.32 V.
    orbit.prepare (48000.0, 1200);
    std::fill (orbit.inputs[2].buffer.begin(), orbit.inputs[2].buffer.end(), 2.0f);
    orbit.process (1200);
    EXPECT_NEAR (orbit.outputs[0].buffer[1199], 10.0f * (1.0f - std::exp (-1.0f)), 0.01f);
}
