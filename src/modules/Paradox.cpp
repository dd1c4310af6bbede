/*
 * Paradox is a wave-table oscillator with a modulation oscillator. The eight tables are built once
 * from formulas and shared by every instance. process reads all parameters once per block. For
 * each output sample it handles the sync edge, caches the pitch exponentials and works out
 * frequencies and offsets. It then renders two sub-samples at twice the sample rate, advancing the
 * modulator and then the carrier, applying sync, and reading two tables at a warped position that
 * the morph control crossfades. The pair is decimated by the half-band filter and passed through
 * the DC blocker. The phases, sync state and filters carry over between blocks, and prepare resets
 * all of them.
 */
#include "modules/Paradox.h"

#include <cmath>

namespace talvor
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float twoPi = 6.283185307179586f;
constexpr float lowRangeFactor = 0.009259259f; // "Low" runs the modulator 108 times slower
constexpr float hertzPerVolt = 200.0f;         // depth of the two FM inputs
constexpr float scanPerVolt = 0.31f;           // table offset per volt when scanning a Memory table
constexpr float inputLimit = 100.0f;

/** lowbias32: a small integer hash with good avalanche, used for the Memory tables. */
uint32_t lowBias32 (uint32_t t) noexcept
{
    t ^= t >> 16;
    t *= 0x7FEB352Du;
    t ^= t >> 15;
    t *= 0x846CA68Bu;
    t ^= t >> 16;
    return t;
}

/** Runs of `step` equal hashed values; about a quarter of the runs are silent. */
float memorySample (int table, int k, int step) noexcept
{
    // Dividing k by step makes step neighbouring indices share one hash, which gives flat runs.
    // Adding table * 193 gives each Memory table its own sequence.
    const uint32_t t = lowBias32 (static_cast<uint32_t> (k / step) + static_cast<uint32_t> (table) * 193u);
    // The low three bits fall below 2 in two of their eight values, which is where the quarter of
    // silent runs comes from.
    if ((t & 7u) < 2u)
        return 0.0f;
    // The top 24 bits, 0 to 16777215, map onto -1..1 and are then scaled to exactly -0.8..0.8.
    return static_cast<float> ((static_cast<double> (t >> 8) / 16777215.0 * 2.0 - 1.0) * 0.8);
}

float tableSample (int table, int k) noexcept
{
    const double h = static_cast<double> (k) / Paradox::tableSize * 2.0 - 1.0; // -1 up to 1 - 2/1024
    // s runs through one full sine cycle across the table; the other shapes are built from it or
    // from its harmonics.
    const double s = std::sin (pi * h);

    switch (table)
    {
        case 0: return static_cast<float> (s);                                                                         // Sine
        // The harmonic sums are divided down to keep their level near that of the plain sine.
        case 1: return static_cast<float> ((s + 0.36 * std::sin (3.0 * pi * h) + 0.18 * std::sin (5.0 * pi * h)) / 1.3); // Odd
        case 2: return static_cast<float> ((s + 0.55 * std::sin (2.0 * pi * h) + 0.22 * std::sin (4.0 * pi * h)) / 1.5); // Even
        case 3: return static_cast<float> (std::sin (3.0 * pi * h + 1.8 * s) * 0.8);                                   // Glass
        case 4: return static_cast<float> (std::tanh (2.5 * s) * 0.9);                                                 // Reed
        case 5: return memorySample (table, k, 8);                                                                     // Memory A
        case 6: return memorySample (table, k, 3);                                                                     // Memory B
        // The default case covers table 7 and any other index.
        default: return memorySample (table, k, 1);                                                                    // Memory C
    }
}

/** x - floor(x): in [0, 1) for negative x too. */
float fractionalPart (float x) noexcept
{
    // For example, -0.25 gives 0.75, and 1.0 gives 0.
    return x - std::floor (x);
}

/** Limits a frequency to [0.01, fmax]; NaN gives the lower limit. */
float limitFrequency (float f, float fmax) noexcept
{
    // A negative frequency also falls to 0.01, so the phase never runs backwards.
    return f >= 0.01f ? juce::jmin (f, fmax) : 0.01f;
}

float modulatorShape (int wave, float phase) noexcept
{
    switch (wave)
    {
        case 0: return std::sin (twoPi * phase);
        // Triangle: phase 0 gives -1, phase 0.5 gives 1, and phase 1 gives -1 again.
        case 1: return 1.0f - std::abs (phase - 0.5f) * 4.0f;
        // Any wave index above 1 gets a sine driven hard into tanh, which is close to a square.
        default: return std::tanh (std::sin (twoPi * phase) * 8.0f);
    }
}
} // namespace

const std::array<Paradox::Table, Paradox::numTables>& Paradox::tables()
{
    // The function-local static is built on first use; C++ makes that initialisation happen once
    // even with concurrent callers.
    static const auto built = [] {
        std::array<Table, numTables> t {};
        for (int j = 0; j < numTables; ++j)
            for (int k = 0; k < tableSize; ++k)
                t[static_cast<size_t> (j)][static_cast<size_t> (k)] = tableSample (j, k);
        return t;
    }();
    return built;
}

float Paradox::readTable (const Table& table, float position) noexcept
{
    constexpr auto size = static_cast<float> (tableSize);
    // Wraps into [0, 1024); for example -10 becomes 1014 and 2060 becomes 12.
    position -= size * std::floor (position / size);

    // A position just below 0 wraps to exactly 1024.0 in float, so the index is masked.
    const auto whole = static_cast<int> (position);
    const float frac = position - static_cast<float> (whole);
    // Masking works because tableSize is a power of two; it also makes next wrap from 1023 to 0
    // for the interpolation.
    const auto i = static_cast<size_t> (whole & (tableSize - 1));
    const auto next = static_cast<size_t> ((whole + 1) & (tableSize - 1));
    return table[i] + (table[next] - table[i]) * frac;
}

Paradox::Paradox (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey)
    : Module (moduleKey), waveTables (tables())
{
    addInput ("pitch", PortKind::cv);
    addInput ("warp", PortKind::cv);
    addInput ("morph", PortKind::cv);
    addInput ("mod pitch", PortKind::cv);
    addInput ("index", PortKind::cv);
    addInput ("FM / scan A", PortKind::audio);
    addInput ("mod FM / scan B", PortKind::audio);
    addInput ("sync", PortKind::gate);

    addOutput ("final", PortKind::audio);
    addOutput ("sine", PortKind::audio);
    addOutput ("modulator", PortKind::audio);

    // Each id is the module key followed by the suffix.
    coarse = parameter (state, ".coarse");
    fine = parameter (state, ".fine");
    transpose = parameter (state, ".transpose");
    warp = parameter (state, ".warp");
    morph = parameter (state, ".morph");
    tableA = parameter (state, ".tableA");
    tableB = parameter (state, ".tableB");
    modFrequency = parameter (state, ".modfreq");
    modWave = parameter (state, ".modwave");
    range = parameter (state, ".range");
    track = parameter (state, ".track");
    syncMode = parameter (state, ".sync");
    index = parameter (state, ".index");
    pitchMod = parameter (state, ".pitchMod");
    warpMod = parameter (state, ".warpMod");
    morphMod = parameter (state, ".morphMod");
    fm = parameter (state, ".fm");
    modFm = parameter (state, ".modfm");
    level = parameter (state, ".level");
}

void Paradox::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);
    mainPhase = modPhase = 0.0f;
    syncHigh = false;
    dcBlocker.prepare (newSampleRate);
    halfBand.reset();
}

void Paradox::process (int numSamples)
{
    const int n = renderLength (numSamples);
    const auto load = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };
    const auto tableIndex = [&] (const std::atomic<float>* p) {
        // The table parameter is truncated and then clamped to 0..7, so 4.9 selects table 4.
        return juce::jlimit (0, numTables - 1, static_cast<int> (load (p)));
    };

    const int indexA = tableIndex (tableA);
    const int indexB = tableIndex (tableB);
    const bool memoryA = indexA >= firstMemoryTable;
    const bool memoryB = indexB >= firstMemoryTable;
    // With a Memory table chosen the two audio inputs scan the tables instead of modulating.
    const bool scanMode = memoryA || memoryB;
    const Table& tA = waveTables[static_cast<size_t> (indexA)];
    const Table& tB = waveTables[static_cast<size_t> (indexB)];

    // Coarse is scaled by semitones; coarse 220 with transpose 12 and fine 0 gives 440.
    const float baseFrequency = load (coarse) * std::exp2 ((load (fine) + load (transpose)) / 12.0f);
    const auto fs = static_cast<float> (sampleRate);
    // The voice takes two sub-steps per output sample, so each advances the phase by f / (2 fs).
    const float halfStep = 0.5f / fs;
    // At 48000 Hz the limit is 19200 Hz, which is at most 0.2 of a cycle per sub-step.
    const float fmax = 0.4f * fs;

    const float warpKnob = load (warp);
    const float morphKnob = load (morph);
    // Low range multiplies the modulator knob by 1/108.
    const float modFrequencyKnob = load (modFrequency) * (load (range) > 0.5f ? lowRangeFactor : 1.0f);
    // modWave below 0.5 picks sine, below 1.5 picks triangle, and anything higher picks the tanh
    // square.
    const int wave = load (modWave) < 0.5f ? 0 : (load (modWave) < 1.5f ? 1 : 2);
    const bool tracking = load (track) > 0.5f;
    const float syncKnob = load (syncMode);
    // Sync is off up to 0.5, hard between 0.5 and 1.5, and soft above 1.5.
    const bool hardSync = syncKnob > 0.5f && syncKnob < 1.5f;
    const bool softSync = syncKnob > 1.5f;
    const float indexKnob = load (index);
    const bool modulatePitch = load (pitchMod) > 0.5f;
    const bool modulateWarp = load (warpMod) > 0.5f;
    const bool modulateMorph = load (morphMod) > 0.5f;
    const float fmDepth = load (fm);
    const float modFmDepth = load (modFm);
    const float levelKnob = load (level);

    const float* pitchIn = inputs[0].buffer.data();
    const float* warpIn = inputs[1].buffer.data();
    const float* morphIn = inputs[2].buffer.data();
    const float* modPitchIn = inputs[3].buffer.data();
    const float* indexIn = inputs[4].buffer.data();
    const float* scanAIn = inputs[5].buffer.data();
    const float* scanBIn = inputs[6].buffer.data();
    const float* syncIn = inputs[7].buffer.data();
    float* finalOut = outputs[0].buffer.data();
    float* sineOut = outputs[1].buffer.data();
    float* modulatorOut = outputs[2].buffer.data();

    // Pitch exponentials change only with their inputs, so they are cached.
    const auto octaves = [] (float volts) { return std::exp2 (juce::jlimit (-12.0f, 12.0f, volts / 1.2f)); };
    // Both caches start at 0 V with factor 1, which equals octaves(0), so no first-sample flag is
    // needed.
    float lastPitch = 0.0f, pitchFactor = 1.0f;
    float lastModPitch = 0.0f, modPitchFactor = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        const float sync = sanitiseCv (syncIn[i], inputLimit);
        // Only a rising edge through 1 V resets both phases; a sync input held high resets nothing
        // more.
        if (sync > 1.0f && ! syncHigh)
            mainPhase = modPhase = 0.0f;
        syncHigh = sync > 1.0f;

        const float pitch = sanitiseCv (pitchIn[i], inputLimit);
        if (pitch != lastPitch)
            pitchFactor = octaves (lastPitch = pitch);
        const float modPitch = sanitiseCv (modPitchIn[i], inputLimit);
        if (modPitch != lastModPitch)
            modPitchFactor = octaves (lastModPitch = modPitch);

        const float scanA = sanitiseCv (scanAIn[i], inputLimit);
        const float scanB = sanitiseCv (scanBIn[i], inputLimit);

        // Everything that depends only on this sample's inputs is the same for both sub-samples.
        const float carrierFrequency = baseFrequency * pitchFactor;
        // With tracking on, the modulator follows the carrier relative to 440 Hz; a 220 Hz carrier
        // halves the knob frequency.
        float mf = modFrequencyKnob * (tracking ? carrierFrequency / 440.0f : 1.0f) * modPitchFactor;
        // Outside scan mode the second audio input adds linear FM to the modulator at 200 Hz per
        // volt times its depth.
        if (! scanMode)
            mf += modFmDepth * scanB * hertzPerVolt;
        const float modStep = limitFrequency (mf, fmax) * halfStep;
        const float fmOffset = scanMode ? 0.0f : scanA * fmDepth * hertzPerVolt;

        // Index CV plus knob over 0..10 maps to an amount of 0..1.
        const float amount = juce::jlimit (0.0f, 1.0f, (sanitiseCv (indexIn[i], inputLimit) + indexKnob) * 0.1f);
        const float warpBase = sanitiseCv (warpIn[i], inputLimit) + warpKnob;
        const float morphBase = sanitiseCv (morphIn[i], inputLimit) + morphKnob;
        // In scan mode the depth knob plus the input shift the read position by 0.31 per volt in
        // the -1..1 carrier scale; 1 V shifts it by 0.31 * 512 ≈ 159 table samples.
        const float offsetA = memoryA ? (fmDepth + scanA) * scanPerVolt : 0.0f;
        const float offsetB = memoryB ? (modFmDepth + scanB) * scanPerVolt : 0.0f;

        float subSamples[2];
        float carrier = 0.0f, m = 0.0f;

        for (float& subSample : subSamples)
        {
            // The modulator advances first, so m, and any hard or soft sync below, act on this
            // sub-sample's phase.
            modPhase = fractionalPart (modPhase + modStep);
            m = modulatorShape (wave, modPhase);

            float f = carrierFrequency;
            if (modulatePitch)
                f *= std::exp2 (2.0f * amount * m);
            // Linear FM is added after the exponential bend and then limited, so heavy negative FM
            // stops at 0.01 Hz rather than going negative.
            f = limitFrequency (f + fmOffset, fmax);

            mainPhase += f * halfStep;
            // The step is at most 0.2, so a single subtraction is enough to wrap.
            if (mainPhase >= 1.0f)
            {
                mainPhase -= 1.0f;
                // Hard sync restarts the modulator each time the carrier wraps.
                if (hardSync)
                    modPhase = 0.0f;
            }

            if (softSync)
            {
                // Pull the modulator 0.3 % of the (shortest) phase difference towards the carrier.
                const float d = mainPhase - modPhase;
                // d - round(d) is the shortest signed difference, within ±0.5, so the pull never
                // takes the long way round the cycle.
                modPhase = fractionalPart (modPhase + (d - std::round (d)) * 0.003f);
            }

            carrier = std::sin (twoPi * mainPhase);
            // The modulator is scaled into knob units (±5 at full amount), so it can push warp and
            // morph like their knobs.
            const float modOut = amount * m * 5.0f;

            const float warpAmount = juce::jlimit (0.0f, 10.0f, warpBase + (modulateWarp ? modOut : 0.0f));
            // Morph 0..10 with CV maps to a 0..1 crossfade from table A to table B.
            const float morphAmount = juce::jlimit (0.0f, 1.0f, (morphBase + (modulateMorph ? modOut : 0.0f)) * 0.1f);

            // Warp stretches the carrier past +-1, so the read folds around the table.
            const float x = (warpAmount * 0.65f + 1.0f) * carrier;
            const float valueA = readTable (tA, ((offsetA + x) * 0.5f + 0.5f) * tableSize);
            const float valueB = readTable (tB, ((offsetB + x) * 0.5f + 0.5f) * tableSize);
            subSample = valueA + (valueB - valueA) * morphAmount;
        }

        // The half-band filter takes the two sub-samples and returns one sample at the output
        // rate, which is then DC-blocked.
        const float y = dcBlocker.process (halfBand.process (subSamples[0], subSamples[1]));

        // Level scales the result by half and the output is hard-limited to ±5 V.
        finalOut[i] = juce::jlimit (-5.0f, 5.0f, levelKnob * y * 0.5f);
        // The sine and modulator outputs take the second sub-sample's values, scaled to ±5 V.
        sineOut[i] = carrier * 5.0f;
        modulatorOut[i] = m * 5.0f;
    }
}

} // namespace talvor
