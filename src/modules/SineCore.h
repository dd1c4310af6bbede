#pragma once

// Small pieces shared by the two sine-core oscillators, WaveformReactor and WarpCore.

namespace talvor::sinecore
{

/** Adds a step (at most 0.5) to a phase in [0, 1) and wraps it back once. */
inline float advancePhase (float phase, float step) noexcept
{
    phase += step;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

/** Limits an oscillator frequency to [0.01 Hz, ceiling]. NaN, and anything below the
    floor, gives the floor, so a broken pitch input can only slow the carrier down. */
inline float limitFrequency (float hz, float ceiling) noexcept
{
    if (! (hz >= 0.01f))
        return 0.01f;
    return hz > ceiling ? ceiling : hz;
}

/** Limits v to [0, hi]; NaN counts as 0. */
inline float limitOrZero (float v, float hi) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    return v > hi ? hi : v;
}

} // namespace talvor::sinecore
