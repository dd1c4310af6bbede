#pragma once

// Building blocks shared by the digital models of the macro oscillator: the decaying
// excitation impulse, the integer state-variable filter, the sine and soft clipper every
// model reads, and typed access to a model's private state.
//
// Excitation (AtlasExcitation):
//   set delay, decay (1/4096 per step) and level (its sign is the polarity), then
//   atlasExcitationTrigger (e) arms it; atlasExcitationStep (e) advances one sample and
//   returns the signed value: after `delay` steps it jumps by |level|, then decays.
//   atlasExcitationFired (e) is true once it has fired (and before any trigger).
//
// State-variable filter (AtlasStateVariableFilter):
//   atlasFilterSetFrequency (f, pitch) and atlasFilterSetResonance (f, amount) mark the
//   coefficients stale; set f.mode (1 band-pass, 2 high-pass, else low-pass) and f.punch
//   directly; atlasFilterStep (f, x) runs one sample and returns the selected output
//   (not clamped: the band-pass and low-pass states are held to +-32767, the high-pass
//   output may exceed that). Frequency is in pitch units (MIDI note * 128) at 96 kHz;
//   resonance 0 is fully damped, 32767 rings.
//
// atlasModelState<T> (osc) views the oscillator's 256-byte modelState as the model's own
// trivially copyable record; a shape change zeroes it, so T must start valid when zeroed.

#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasDigitalTables.h"
#include "modules/atlas/AtlasTables.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

namespace talvor
{

//==============================================================================
/** The digital models' sine: wave 0 of atlasBandLimitedWaves at a 32-bit phase. It starts
    at its minimum (-32512 at phase 0) and peaks at half a cycle. */
inline int32_t atlasSine (uint32_t phase) noexcept
{
    return atlasWaveAt (0, phase);
}

/** Holds a wide value to the int16 range. */
inline int16_t atlasClip16 (int64_t v) noexcept
{
    return static_cast<int16_t> (std::clamp<int64_t> (v, -32768, 32767));
}

/** The soft clipper at a signed value; inputs past +-32767 are held there first, so a hot
    sum saturates instead of wrapping around the curve. */
inline int32_t atlasSaturate (int64_t s) noexcept
{
    const auto u = static_cast<uint32_t> (std::clamp<int64_t> (s, -32767, 32767) + 32768);
    return atlasCurveAt (atlasSaturationCurve, u);
}

/** A model's own record inside the oscillator's modelState. */
template <typename T>
inline T& atlasModelState (AtlasDigitalOscillator& osc) noexcept
{
    static_assert (sizeof (T) <= AtlasDigitalOscillator::modelStateBytes, "model state too large");
    static_assert (alignof (T) <= 8, "model state over-aligned");
    static_assert (std::is_trivially_copyable_v<T>, "model state must be plain data");
    return *std::launder (reinterpret_cast<T*> (osc.modelState.data()));
}

//==============================================================================
inline void atlasExcitationTrigger (AtlasExcitation& e) noexcept
{
    e.counter = std::clamp (e.delay, 0, INT32_MAX - 1) + 1;
}

inline bool atlasExcitationFired (const AtlasExcitation& e) noexcept
{
    return e.counter == 0;
}

inline int32_t atlasExcitationStep (AtlasExcitation& e) noexcept
{
    // Wide product: a state near the int32 limit times a decay near 4096 would overflow.
    int64_t state = (static_cast<int64_t> (e.state) * e.decay) >> 12;

    if (e.counter > 0 && --e.counter == 0)
        state += e.level < 0 ? -static_cast<int64_t> (e.level) : e.level;

    e.state = static_cast<int32_t> (std::clamp<int64_t> (state, INT32_MIN, INT32_MAX));
    return e.level < 0 ? -e.state : e.state;
}

//==============================================================================
inline void atlasFilterSetFrequency (AtlasStateVariableFilter& f, int32_t pitch) noexcept
{
    const auto clamped = static_cast<int16_t> (std::clamp (pitch, 0, 32767));
    f.dirty = f.dirty || clamped != f.frequency;
    f.frequency = clamped;
}

inline void atlasFilterSetResonance (AtlasStateVariableFilter& f, int32_t resonance) noexcept
{
    const auto clamped = static_cast<int16_t> (std::clamp (resonance, 0, 32767));
    f.dirty = f.dirty || clamped != f.resonance;
    f.resonance = clamped;
}

/** Recomputes coefficient and damping from frequency and resonance. */
void atlasFilterUpdate (AtlasStateVariableFilter& f) noexcept;

inline int32_t atlasFilterStep (AtlasStateVariableFilter& f, int32_t x) noexcept
{
    if (f.dirty)
        atlasFilterUpdate (f);

    // Punch raises the cutoff and the damping as the low-pass swings positive, a
    // level-dependent brightening; without punch this is a plain two-integrator loop.
    const int64_t level = f.lowPass > 4096 ? f.lowPass : 2048;
    const int64_t g = f.coefficient + ((static_cast<int64_t> (f.punch) * level / 16) >> 9);
    const int64_t damping = f.punch != 0 ? f.damping + ((level - 2048) >> 3) : f.damping;

    f.lowPass = static_cast<int32_t> (std::clamp<int64_t> (f.lowPass + ((g * f.bandPass) >> 15), -32767, 32767));
    const int64_t highPass = std::clamp<int64_t> (x - ((damping * f.bandPass) >> 15) - f.lowPass, INT32_MIN / 2, INT32_MAX / 2);
    f.bandPass = static_cast<int32_t> (std::clamp<int64_t> (f.bandPass + ((g * highPass) >> 15), -32767, 32767));

    switch (f.mode)
    {
        case 1: return f.bandPass;
        case 2: return static_cast<int32_t> (highPass);
        default: return f.lowPass;
    }
}

} // namespace talvor
