#include "modules/atlas/AtlasBasicOscillator.h"

#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasTables.h"

#include <algorithm>
#include <array>

namespace talvor
{

namespace
{

const std::array<AtlasShapeRenderer, AtlasBasicOscillator::numShapes> atlasShapeRenderers {
    &AtlasBasicOscillator::renderSaw,
    &AtlasBasicOscillator::renderVariableSaw,
    &AtlasBasicOscillator::renderCsSaw,
    &AtlasBasicOscillator::renderSquare,
    &AtlasBasicOscillator::renderTriangle,
    &AtlasBasicOscillator::renderSine,
    &AtlasBasicOscillator::renderTriangleFold,
    &AtlasBasicOscillator::renderSineFold,
    &AtlasBasicOscillator::renderBuzz,
};

inline int16_t saturate16 (int32_t v) noexcept
{
    return static_cast<int16_t> (std::clamp (v, -32768, 32767));
}

/** A sync byte, limited to 128 (the last 128th of a sample) so the reset point stays inside it. */
inline uint32_t syncByte (const uint8_t* sync, int i) noexcept
{
    return sync != nullptr ? std::min<uint32_t> (sync[i], 128u) : 0u;
}

/** The triangle of a 32-bit phase, starting at its minimum. The doubling is done in
    16 unsigned bits so that the second half folds back down instead of overflowing. */
inline int32_t triangleAt (uint32_t x) noexcept
{
    const uint32_t rising = ((x >> 16) << 1) & 0xFFFFu;
    return static_cast<int32_t> (rising ^ ((x >> 31) != 0 ? 0xFFFFu : 0u)) - 32768;
}

/** Corrections for a step of `jump` (new level minus old) that lies the 16-bit fraction t
    of a sample before the sample's end: a two-sample polynomial residual, half of it on
    the sample being emitted and half on the one carried to the next sample. */
struct StepCorrection
{
    int32_t emitted = 0;
    int32_t carried = 0;

    void add (int32_t jump, uint32_t t) noexcept
    {
        // t * t reaches 2^32 - 2^17 + 1, which only fits unsigned 32 bits; do it in 64.
        uint64_t before = 16383, after = 0;
        if (t < 65536u)
        {
            before = (static_cast<uint64_t> (t) * t) >> 18;
            after = (static_cast<uint64_t> (65535u - t) * (65535u - t)) >> 18;
        }
        emitted += static_cast<int32_t> ((static_cast<int64_t> (jump) * static_cast<int64_t> (before)) >> 15);
        carried -= static_cast<int32_t> ((static_cast<int64_t> (jump) * static_cast<int64_t> (after)) >> 15);
    }
};

//==============================================================================
// The four band-limited shapes, each as a naive level made of an inner step, a step at
// the wrap and whatever happens to the level between them.

struct SawShape
{
    static constexpr bool hasInnerStep = false;
    static uint32_t innerStep (const AtlasBasicOscillator&, uint32_t) noexcept { return 0; }
    static int32_t level (const AtlasBasicOscillator&, uint32_t phase, bool) noexcept { return static_cast<int32_t> (phase >> 17); }
    static void startCycle (AtlasBasicOscillator&) noexcept {}
    static int32_t output (int32_t v) noexcept { return 2 * v - 32768; }
};

struct VariableSawShape
{
    static constexpr bool hasInnerStep = true;

    static uint32_t innerStep (const AtlasBasicOscillator& o, uint32_t) noexcept
    {
        return static_cast<uint32_t> (std::max<int32_t> (o.parameter, 1024)) << 16;
    }

    /** Two half-height saws, the second shifted by the inner step. Until a step has been
        taken (segment) the second saw keeps its level, so moving the step never jumps. */
    static int32_t level (const AtlasBasicOscillator& o, uint32_t phase, bool segment) noexcept
    {
        const uint32_t step = innerStep (o, 0);
        int32_t second = static_cast<int32_t> ((phase - step) >> 18);
        if (segment && phase < step)
            second -= 16384;
        else if (! segment && phase >= step)
            second += 16384;
        return static_cast<int32_t> (phase >> 18) + second;
    }

    static void startCycle (AtlasBasicOscillator&) noexcept {}
    static int32_t output (int32_t v) noexcept { return 2 * v - 32768; }
};

struct CsSawShape
{
    static constexpr bool hasInnerStep = true;

    /** The hold lasts the parameter's share of the cycle but at least 8 samples. 8 times
        the increment exceeds 32 bits at the top pitches, so it is worked out in 64. */
    static uint32_t innerStep (const AtlasBasicOscillator& o, uint32_t increment) noexcept
    {
        const uint64_t byParameter = static_cast<uint64_t> (std::max<int32_t> (o.parameter, 0)) * 49152u;
        const uint64_t minimum = std::min<uint64_t> (8ull * increment, 0xFFFFFFFFull);
        return static_cast<uint32_t> (std::max (byParameter, minimum));
    }

    static int32_t level (const AtlasBasicOscillator& o, uint32_t phase, bool segment) noexcept
    {
        return segment ? static_cast<int32_t> (phase >> 18) : o.holdLevel;
    }

    static void startCycle (AtlasBasicOscillator& o) noexcept
    {
        o.holdLevel = static_cast<int16_t> (o.auxParameter / 4 - 2048);
    }

    static int32_t output (int32_t v) noexcept { return 2 * v - 16384; }
};

struct SquareShape
{
    static constexpr bool hasInnerStep = true;

    static uint32_t innerStep (const AtlasBasicOscillator& o, uint32_t) noexcept
    {
        const int32_t width = std::clamp<int32_t> (o.parameter, 0, 32000);
        return static_cast<uint32_t> (32768 - width) << 16;
    }

    static int32_t level (const AtlasBasicOscillator&, uint32_t, bool segment) noexcept { return segment ? 32767 : 0; }
    static void startCycle (AtlasBasicOscillator&) noexcept {}
    static int32_t output (int32_t v) noexcept { return 2 * v - 32768; }
};

} // namespace

//==============================================================================
struct AtlasBasicOscillator::IncrementRamp
{
    uint32_t value;
    uint32_t step;

    uint32_t next() noexcept
    {
        value += step; // unsigned, so a falling ramp's two's-complement step wraps as intended
        return value;
    }
};

AtlasBasicOscillator::IncrementRamp AtlasBasicOscillator::startRamp (int count) const noexcept
{
    const auto n = static_cast<uint32_t> (std::max (count, 1));
    const uint32_t old = previousIncrement;
    const uint32_t target = phaseIncrement;
    const uint32_t step = target >= old ? (target - old) / n : 0u - (old - target) / n - 1u;
    return { old, step };
}

void AtlasBasicOscillator::init() noexcept
{
    phase = 0;
    phaseIncrement = 1;
    segment = false;
    parameter = 0;
    previousParameter = 0;
    auxParameter = 0;
    holdLevel = -16383;
    pitch = 7680;
    nextSample = 0;
}

void AtlasBasicOscillator::reset() noexcept
{
    init();
    previousIncrement = 0;
    shape = saw;
    previousShape = saw;
}

void AtlasBasicOscillator::render (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    shape = std::clamp<int32_t> (shape, 0, numShapes - 1);
    if (shape != previousShape)
    {
        previousShape = shape;
        init();
    }

    // A floor of one unit per sample keeps a falling ramp from undershooting past zero.
    phaseIncrement = std::max (AtlasDigitalOscillator::computePhaseIncrement (std::min<int16_t> (pitch, 16383)),
                               static_cast<uint32_t> (std::max (count, 1)));
    pitch = std::clamp<int16_t> (pitch, 0, 16384);

    (this->*atlasShapeRenderers[static_cast<size_t> (shape)]) (syncIn, out, syncOut, count);
}

//==============================================================================
template <typename Policy>
void AtlasBasicOscillator::renderStepped (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    auto ramp = startRamp (count);
    int32_t carried = nextSample;

    for (int i = 0; i < count; ++i)
    {
        const uint32_t increment = ramp.next();
        const uint32_t incrementHigh = std::max (increment >> 16, 1u); // guards the fractions at a zero increment
        const uint32_t inner = Policy::innerStep (*this, increment);

        StepCorrection correction;
        bool wrapped = false;

        // Walks the phase from `from` by `span`, correcting each step crossed. `tail` is how
        // far the sample's end lies beyond from + span (nonzero when a reset follows).
        auto advance = [&] (uint32_t from, uint32_t span, uint32_t tail) {
            const uint32_t to = from + span;
            const bool wraps = to < from;
            const auto stepAt = [&] (uint32_t position) {
                correction.add (Policy::level (*this, position, true) - Policy::level (*this, position, false),
                                (to - position + tail) / incrementHigh);
                segment = true;
            };

            if (Policy::hasInnerStep && ! segment && (wraps || to >= inner))
                stepAt (inner);

            if (wraps)
            {
                const int32_t before = Policy::level (*this, 0xFFFFFFFFu, segment);
                Policy::startCycle (*this);
                segment = false;
                correction.add (Policy::level (*this, 0, false) - before, (to + tail) / incrementHigh);
                wrapped = true;

                if (Policy::hasInnerStep && to >= inner)
                    stepAt (inner);
            }
            return to;
        };

        const uint32_t s = syncByte (syncIn, i);
        uint8_t syncOutByte = 0;

        if (s == 0)
        {
            phase = advance (phase, increment, 0);
            if (wrapped)
                syncOutByte = static_cast<uint8_t> (std::min (phase / std::max (increment >> 7, 1u) + 1u, 128u));
        }
        else
        {
            // Reset (s - 1) / 128 of a sample before its end; the phase then holds the part after it.
            const uint32_t fraction = (s - 1) * 512;
            const uint32_t after = fraction * (increment >> 16);
            const uint32_t atReset = advance (phase, increment - after, after);

            const int32_t before = Policy::level (*this, atReset, segment);
            Policy::startCycle (*this);
            segment = false;
            correction.add (Policy::level (*this, 0, false) - before, fraction);

            phase = advance (0, after, 0);
            syncOutByte = static_cast<uint8_t> (s); // a reset starts a new cycle for any slave too
        }

        if (syncOut != nullptr)
            syncOut[i] = syncOutByte;

        out[i] = saturate16 (Policy::output (carried + correction.emitted));
        carried = Policy::level (*this, phase, segment) + correction.carried;
    }

    nextSample = carried;
    previousIncrement = ramp.value;
}

void AtlasBasicOscillator::renderSaw (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    renderStepped<SawShape> (syncIn, out, syncOut, count);
}

void AtlasBasicOscillator::renderVariableSaw (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    renderStepped<VariableSawShape> (syncIn, out, syncOut, count);
}

void AtlasBasicOscillator::renderCsSaw (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    renderStepped<CsSawShape> (syncIn, out, syncOut, count);
}

void AtlasBasicOscillator::renderSquare (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    renderStepped<SquareShape> (syncIn, out, syncOut, count);
}

//==============================================================================
void AtlasBasicOscillator::renderTriangle (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    auto ramp = startRamp (count);

    for (int i = 0; i < count; ++i)
    {
        const uint32_t half = ramp.next() >> 1;
        if (syncByte (syncIn, i) != 0)
            phase = 0;

        phase += half;
        const int32_t first = triangleAt (phase);
        phase += half;
        const int32_t second = triangleAt (phase);
        out[i] = static_cast<int16_t> ((first >> 1) + (second >> 1));

        if (syncOut != nullptr)
            syncOut[i] = 0;
    }

    previousIncrement = ramp.value;
}

void AtlasBasicOscillator::renderSine (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    auto ramp = startRamp (count);

    for (int i = 0; i < count; ++i)
    {
        const uint32_t increment = ramp.next();
        phase = syncByte (syncIn, i) != 0 ? 0u : phase + increment;
        out[i] = static_cast<int16_t> (atlasWaveAt (0, phase));

        if (syncOut != nullptr)
            syncOut[i] = 0;
    }

    previousIncrement = ramp.value;
}

template <bool useSine>
void AtlasBasicOscillator::renderFolded (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    const auto& curve = useSine ? atlasSineFoldCurve : atlasTriangleFoldCurve;
    const auto fold = [&curve] (int32_t value, int32_t gain) {
        return atlasCurveAt (curve, static_cast<uint32_t> (((value * gain) >> 15) + 32768)) >> 1;
    };

    auto ramp = startRamp (count);
    const int32_t from = previousParameter;
    const int32_t to = parameter;

    for (int i = 0; i < count; ++i)
    {
        const int32_t amount = from + (to - from) * (i + 1) / count;
        const int32_t gain = ((amount * 30720) >> 15) + 2048;

        const uint32_t half = ramp.next() >> 1;
        if (syncByte (syncIn, i) != 0)
            phase = 0;

        phase += half;
        const int32_t first = useSine ? atlasWaveAt (0, phase) : triangleAt (phase);
        phase += half;
        const int32_t second = useSine ? atlasWaveAt (0, phase) : triangleAt (phase);
        out[i] = static_cast<int16_t> (fold (first, gain) + fold (second, gain));

        if (syncOut != nullptr)
            syncOut[i] = 0;
    }

    previousParameter = parameter;
    previousIncrement = ramp.value;
}

void AtlasBasicOscillator::renderTriangleFold (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    renderFolded<false> (syncIn, out, syncOut, count);
}

void AtlasBasicOscillator::renderSineFold (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    renderFolded<true> (syncIn, out, syncOut, count);
}

void AtlasBasicOscillator::renderBuzz (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept
{
    // Higher pitches and smaller shifts pick waves with fewer harmonics, crossfading
    // between neighbouring waves across each 8-semitone band.
    const int32_t a = pitch + (32767 - parameter) / 2;
    const int32_t band = a >> 10;
    const int lower = band < 15 ? band + 1 : 15;
    const int upper = band < 15 ? std::min (band + 1, 14) + 1 : 15;
    const int64_t blend = (a * 64) & 65535;

    for (int i = 0; i < count; ++i)
    {
        phase = syncByte (syncIn, i) != 0 ? 0u : phase + phaseIncrement;
        const int32_t w1 = atlasWaveAt (lower, phase);
        const int32_t w2 = atlasWaveAt (upper, phase);
        out[i] = saturate16 (w1 + static_cast<int32_t> (((w2 - w1) * blend) >> 16));

        if (syncOut != nullptr)
            syncOut[i] = 0;
    }

    previousIncrement = phaseIncrement;
}

} // namespace talvor
